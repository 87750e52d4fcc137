/*
 * Builds a fixed-size dialog with artwork, text labels, two clickable contact labels and an OK
 * button, all placed by hand in pixels. The constructor installs the dialog as event filter on the
 * two contact labels, and eventFilter turns their enter, leave and release events into handler
 * calls. A click ends in openUrl, a replaceable function that hands the address to the desktop.
 * The handlers run inside guardHandler, and the global F_inf points to the newest dialog until
 * that one is destroyed.
 */
#include "ui/inf.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include "ui/artwork.h"
#include "ui/message_box.h"

QPointer<TF_inf> F_inf;

const QString TF_inf::kNotice = QStringLiteral("© 2026 The Pagrove developers");
const QString TF_inf::kEmail = QStringLiteral("info@pagrove.example");
const QString TF_inf::kWebAddress = QStringLiteral("https://pagrove.example/");

namespace {

// The object name is more than a tag: LabelClick tells the two links apart by it.
QLabel* addLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Starts from the label's current palette and font, so family and pixel size survive while colour
// and underline change.
void setLook(QLabel* label, const QColor& colour, bool underlined) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    QFont font = label->font();
    font.setBold(false);
    font.setItalic(false);
    font.setStrikeOut(false);
    font.setUnderline(underlined);
    label->setFont(font);
}

}  // namespace

TF_inf::TF_inf(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("F_inf"));
    F_inf = this;
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    setWindowTitle(QStringLiteral("Infomation"));
    setFixedSize(351, 184);
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")});
    font.setPixelSize(12);
    setFont(font);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Button));
    setPalette(pal);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(22, 10, 55, 55);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(pagrove::programIcon().pixmap(55, 55));

    Label1 = addLabel(this, "Label1", QStringLiteral("Pagrove"), 109, 8);
    // fontconfig answers a missing Impact with a symbol font, so name the fallbacks.
    QFont title;
    title.setFamilies({QStringLiteral("Impact"), QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans")});
    title.setPixelSize(27);
    title.setBold(true);
    Label1->setFont(title);
    // addLabel measured the text in the dialog's font; the 27 px title has to be measured again or
    // it would be cut off.
    Label1->adjustSize();

    Label2 = addLabel(this, "Label2", QStringLiteral("Version:0.0.0.0"), 177, 36);
    Label3 = addLabel(this, "Label3", kNotice, 139, 51);

    // Made before Image2, Label4 and Label5: siblings stack in creation order, so the frame stays
    // beneath them and does not catch their mouse events.
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Panel);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(22, 83, 307, 57);

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(30, 96, 100, 30);
    Image2->setPixmap(pagrove::makerBanner());

    Label4 = addLabel(this, "Label4", QStringLiteral("Email : ") + kEmail, 136, 96);
    Label4->setFont(font);
    Label5 = addLabel(this, "Label5", QStringLiteral("URL : ") + kWebAddress, 136, 112);
    for (QLabel* label : {Label4, Label5}) label->installEventFilter(this);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(125, 146, 100, 30);
    connect(Button1, &QPushButton::clicked, this, [this] { pagrove::guardHandler(this, [this] { Button1Click(); }); });
}

bool TF_inf::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        pagrove::guardHandler(this, [&] { LabelMouseEnter(watched); });
        break;
    case QEvent::Leave:
        pagrove::guardHandler(this, [&] { LabelMouseLeave(watched); });
        break;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The casts rely on the filter being installed on Label4 and Label5 alone.
        const auto* label = static_cast<QWidget*>(watched);
        // A release counts as a click only with the left button and inside the label, so dragging
        // off before letting go cancels it. Both the position and rect() are relative to the
        // label.
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint()))
            pagrove::guardHandler(this, [&] { LabelClick(watched); });
        break;
    }
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_inf::Button1Click() { accept(); }

void TF_inf::LabelClick(QObject* sender) {
    // A sender with any other name opens the web address.
    if (sender->objectName() == QStringLiteral("Label4"))
        openUrl(QUrl(QStringLiteral("mailto:") + kEmail));
    else
        openUrl(QUrl(kWebAddress));
}

void TF_inf::LabelMouseEnter(QObject* sender) {
    if (auto* label = qobject_cast<QLabel*>(sender)) setLook(label, QColor(0, 0, 255), true);
}

void TF_inf::LabelMouseLeave(QObject* sender) {
    // The normal colour comes from the application palette, because the label's own palette has
    // held blue since the mouse came in.
    if (auto* label = qobject_cast<QLabel*>(sender))
        setLook(label, QApplication::palette().color(QPalette::WindowText), false);
}

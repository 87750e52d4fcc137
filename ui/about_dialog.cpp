/*
 * Builds a fixed-size dialog from hand-placed labels and makes two of them, the mail and web
 * lines, behave like links. The constructor creates the children and puts the dialog's own event
 * filter on those two labels. The filter turns hover and focus into highlighting, and a click or
 * key press into a URL handed to m_openUrl. That opener can be replaced; the default one asks the
 * desktop and shows an error box when it fails. The version line holds a placeholder until
 * setVersionLine is called.
 */
#include "ui/about_dialog.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>

#include "ui/artwork.h"
#include "ui/form_look.h"
#include "ui/maximise_guard.h"
#include "ui/message_box.h"
#include "ui/window_placement.h"

namespace pagrove {

const QString AboutDialog::kNotice = QStringLiteral("© 2026 The Pagrove developers");
const QString AboutDialog::kBrowserFailed =
    QStringLiteral("ブラウザを起動できませんでした。xdg-open（パッケージ xdg-utils）が必要です。");
const QString AboutDialog::kMailProgramFailed =
    QStringLiteral("メールソフトを起動できませんでした。xdg-open（パッケージ xdg-utils）が必要です。");
// Both contact values are shown as label text and also parsed as the URL to open, so a change here
// alters both.
const QString AboutDialog::kEmail = QStringLiteral("info@pagrove.example");
const QString AboutDialog::kWebAddress = QStringLiteral("https://pagrove.example/");

namespace {

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    label->adjustSize();
    return label;
}

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("F_inf"));
    // The scheme alone picks the message, so a mail address must arrive here as a mailto: URL.
    m_openUrl = [this](const QUrl& url) {
        if (QDesktopServices::openUrl(url)) return;
        showMessageBox(this, MessageKind::Error,
                       url.scheme() == QStringLiteral("mailto") ? kMailProgramFailed : kBrowserFailed);
    };
    setWindowTitle(QStringLiteral("Infomation"));
    setFixedSize(351, 184);
    guardFixedSizeAgainstMaximise(this);
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic")});
    // Pixels rather than points, so that the text keeps its proportion to the fixed pixel
    // coordinates below.
    font.setPixelSize(12);
    applyFormLook(this, font);
    new CentreOnParent(this);

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("Image1"));
    m_icon->setGeometry(22, 10, 55, 55);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(programIcon().pixmap(55, 55));

    m_title = addLabel(this, "Label1", QStringLiteral("Pagrove"), 109, 8);
    // fontconfig answers a missing Impact with a symbol font, so name the fallbacks.
    QFont title;
    title.setFamilies({QStringLiteral("Impact"), QStringLiteral("Nimbus Sans Narrow"), QStringLiteral("DejaVu Sans")});
    title.setPixelSize(27);
    title.setBold(true);
    m_title->setFont(title);
    // addLabel measured the text in the earlier font; without this second measurement titleBottom
    // would be wrong.
    m_title->adjustSize();
    // The version and notice lines start below the title, not at 36 when the title reaches further.
    const int titleBottom = m_title->geometry().bottom() + 1;

    // A title 34 pixels high at y 8 gives titleBottom 42, so this line starts at 42 instead of 36;
    // if it is 12 high, the notice starts at 54 instead of 51.
    m_version = addLabel(this, "Label2", QStringLiteral("Version:0.0.0.0"), 177, qMax(36, titleBottom));
    addLabel(this, "Label3", kNotice, 139, qMax(51, m_version->geometry().bottom() + 1));

    // Created before the banner and contact lines, so it stacks beneath them. They are its
    // siblings, placed in dialog coordinates.
    m_contactFrame = new QFrame(this);
    m_contactFrame->setObjectName(QStringLiteral("Bevel1"));
    m_contactFrame->setFrameShape(QFrame::Panel);
    m_contactFrame->setFrameShadow(QFrame::Sunken);
    m_contactFrame->setGeometry(22, 83, 307, 57);

    m_makerBanner = new QLabel(this);
    m_makerBanner->setObjectName(QStringLiteral("Image2"));
    m_makerBanner->setGeometry(30, 96, 100, 30);
    m_makerBanner->setPixmap(makerBanner());

    m_emailLine = addLabel(this, "Label4", QStringLiteral("Email : ") + kEmail, 136, 96);
    m_emailLine->setFont(font);
    m_webLine = addLabel(this, "Label5", QStringLiteral("URL : ") + kWebAddress, 136, 112);
    for (QLabel* line : {m_emailLine, m_webLine}) {
        line->installEventFilter(this);
        // Reachable by Tab like a link; the highlight shows where the focus is.
        line->setFocusPolicy(Qt::StrongFocus);
    }

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("Button1"));
    m_okButton->setGeometry(125, 146, 100, 30);
    connect(m_okButton, &QPushButton::clicked, this, [this] { guardHandler(this, [this] { accept(); }); });
    // The dialog opens with OK focused; Tab reaches the contact lines.
    m_okButton->setDefault(true);
    m_okButton->setFocus();
}

// No layout resizes the label, so a longer text would be cut off without adjustSize. The notice
// below does not move, so keep this to one line.
void AboutDialog::setVersionLine(const QString& line) {
    m_version->setText(line);
    m_version->adjustSize();
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    auto* line = qobject_cast<QLabel*>(watched);
    if (line != m_emailLine && line != m_webLine) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter: guardHandler(this, [&] { highlight(line, true); }); break;
    case QEvent::Leave:
        // A line that has keyboard focus stays highlighted when the mouse leaves; FocusOut clears
        // it.
        if (!line->hasFocus()) guardHandler(this, [&] { highlight(line, false); });
        break;
    case QEvent::FocusIn: guardHandler(this, [&] { highlight(line, true); }); break;
    case QEvent::FocusOut: guardHandler(this, [&] { highlight(line, false); }); break;
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            guardHandler(this, [&] { openContact(line); });
            // Consumed here, because an unhandled Return would travel up to the dialog and press
            // the default OK button.
            return true;
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt delivers the release to the label that was pressed even if the pointer has left it,
        // so dragging off before letting go cancels the click.
        if (mouse->button() == Qt::LeftButton && line->rect().contains(mouse->position().toPoint()))
            guardHandler(this, [&] { openContact(line); });
        break;
    }
    default: break;
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::openContact(const QLabel* line) {
    if (line == m_emailLine)
        m_openUrl(QUrl(QStringLiteral("mailto:") + kEmail));
    else
        m_openUrl(QUrl(kWebAddress));
}

// Blue and underlined under the mouse, the window-text colour and no underline otherwise.
void AboutDialog::highlight(QLabel* line, bool on) {
    // Works on copies of the label's palette and font, so other colours, the family and the size
    // survive.
    QPalette pal = line->palette();
    pal.setColor(QPalette::WindowText, on ? QColor(0, 0, 255) : QApplication::palette().color(QPalette::WindowText));
    line->setPalette(pal);
    QFont font = line->font();
    font.setBold(false);
    font.setItalic(false);
    font.setStrikeOut(false);
    font.setUnderline(on);
    line->setFont(font);
}

}  // namespace pagrove

#pragma once

#include <functional>

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

namespace pagrove {

// The information dialog: name, version, notice and the maker's contact lines, which open
// the mail program or the browser when clicked.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    static const QString kNotice;
    static const QString kEmail;
    static const QString kWebAddress;
    // Shown when the desktop cannot start the browser or the mail program.
    static const QString kBrowserFailed;
    static const QString kMailProgramFailed;

    explicit AboutDialog(QWidget* parent = nullptr);

    void setVersionLine(const QString& line);
    // Replaceable in tests: hands an address to the desktop (mail program or browser).
    void setUrlOpener(std::function<void(const QUrl&)> opener) { m_openUrl = std::move(opener); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openContact(const QLabel* line);
    void highlight(QLabel* line, bool on);

    std::function<void(const QUrl&)> m_openUrl;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_version = nullptr;
    QFrame* m_contactFrame = nullptr;
    QLabel* m_makerBanner = nullptr;
    QLabel* m_emailLine = nullptr;
    QLabel* m_webLine = nullptr;
    QPushButton* m_okButton = nullptr;
};

}  // namespace pagrove

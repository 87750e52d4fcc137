#pragma once

#include <functional>

#include <QDialog>
#include <QPointer>

class QFrame;
class QLabel;
class QPushButton;
class QUrl;

// The information dialog: name, version, notice and the maker's contact lines.
class TF_inf : public QDialog {
    Q_OBJECT
public:
    static const QString kNotice;
    static const QString kEmail;
    static const QString kWebAddress;

    explicit TF_inf(QWidget* parent = nullptr);

    void Button1Click();
    void LabelClick(QObject* sender);
    void LabelMouseEnter(QObject* sender);
    void LabelMouseLeave(QObject* sender);

    // Replaceable in tests: hands an address to the desktop (mail program or browser).
    std::function<void(const QUrl&)> openUrl;

    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QPushButton* Button1 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

extern QPointer<TF_inf> F_inf;

#pragma once

#include <QWidget>

class TF_main : public QWidget {
    Q_OBJECT
public:
    explicit TF_main(QWidget* parent = nullptr);
};

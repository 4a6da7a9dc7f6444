#pragma once

#include <QProgressBar>

// A progress bar that shows a text of its own, taken as it is: a file name holding "%p" or "%v" is
// shown unchanged, where QProgressBar's format would replace it. User-interface thread.
class TextProgressBar : public QProgressBar {
    Q_OBJECT
public:
    explicit TextProgressBar(QWidget* parent = nullptr) : QProgressBar(parent) {}

    void setDisplayText(const QString& text) {
        m_text = text;
        update();
    }
    QString text() const override { return m_text; }

private:
    QString m_text;
};

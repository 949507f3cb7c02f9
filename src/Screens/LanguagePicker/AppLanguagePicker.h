#pragma once

#include <QWidget>

class QComboBox;
class QLabel;

// The interface-language picker: "Lingua" with a globe beside a drop-down of the device's language
// and the supported languages by their own names. It writes AppLanguage::shared().selection and
// follows that selection when it changes elsewhere. Embedders disable it with setEnabled(false)
// while the catalog is busy. GUI thread only.
class AppLanguagePicker : public QWidget
{
    Q_OBJECT

public:
    explicit AppLanguagePicker(QWidget *parent = nullptr);

    // The drop-down itself, "appLanguagePicker"; each row's data is the selection it stores.
    QComboBox *comboBox() const { return m_choices; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void showSelection(const QString &selection);

    QLabel *m_symbol = nullptr;
    QLabel *m_label = nullptr;
    QComboBox *m_choices = nullptr;
};

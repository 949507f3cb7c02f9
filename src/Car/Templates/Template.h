#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

namespace carplay {

// The base of every car template. Templates are shared: the app keeps the ones it fills and the
// car's navigation stack keeps the ones it shows, so each lives in a shared_ptr (see make) and is
// compared by identity, never by content. GUI thread only.
class Template : public QObject, public std::enable_shared_from_this<Template>
{
    Q_OBJECT

public:
    ~Template() override;

    const QVariant &userInfo() const { return m_userInfo; }
    void setUserInfo(QVariant userInfo) { m_userInfo = std::move(userInfo); }

    // How the template shows as a tab of a tab bar: a title and a symbol name.
    const QString &tabTitle() const { return m_tabTitle; }
    void setTabTitle(QString title);
    const QString &tabImage() const { return m_tabImage; }
    void setTabImage(QString symbol);

Q_SIGNALS:
    // Something the car draws of this template changed.
    void changed();

protected:
    Template() = default;

private:
    QVariant m_userInfo;
    QString m_tabTitle;
    QString m_tabImage;
};

// The one way to make a template or a list item: shared from the start, so the car and the app can
// both hold it and handlers can keep it weakly.
template<typename T, typename... Args> std::shared_ptr<T> make(Args &&...arguments)
{
    return std::make_shared<T>(std::forward<Args>(arguments)...);
}

} // namespace carplay

#pragma once

#include <QObject>

namespace carplay {

// Told about changes of the car's session. The car display changes nothing during a connection,
// so there is nothing to tell yet; a delegate adopts this to be named by its configuration.
class SessionConfigurationDelegate
{
public:
    virtual ~SessionConfigurationDelegate() = default;
};

// What the connected car can do for this app, read when asked.
class SessionConfiguration : public QObject
{
    Q_OBJECT

public:
    explicit SessionConfiguration(SessionConfigurationDelegate *delegate, QObject *parent = nullptr);
    ~SessionConfiguration() override;

    SessionConfigurationDelegate *delegate() const { return m_delegate; }
    // Whether the connected car shows video; false while no car is connected.
    bool supportsVideoPlayback() const;

private:
    SessionConfigurationDelegate *m_delegate;
};

} // namespace carplay

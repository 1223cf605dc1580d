#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>

// Application-wide event filter that times the first frame of the first
// window: it runs the window's own handling of its first expose event, which
// paints every widget into the backing store, and stamps the moment that
// handling returns.
class FirstFrameStamp : public QObject
{
    Q_OBJECT

public:
    explicit FirstFrameStamp(QObject *parent = nullptr);

    std::int64_t shownNs() const { return m_shownNs; }

Q_SIGNALS:
    void shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::atomic<std::int64_t> m_shownNs{0};
};

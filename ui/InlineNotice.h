#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

// A notice laid over a panel's content area instead of a message box: "正在加载…" while an
// answer is on the way, or what failed with the reason on a second line (also its tool
// tip) and a "重试" button. Texts are plain text. Optionally a "关闭" button dismisses it.
class InlineNotice : public QFrame
{
    Q_OBJECT
public:
    explicit InlineNotice(QWidget *parent = nullptr);

    void showLoading();
    // title: what failed ("无法连接服务器", "加载失败", ...); reason: the second line.
    void showFailure(const QString &title, const QString &reason);
    // While a retry is on the way the button waits for its answer.
    void setRetrying(bool retrying);
    void setClosable(bool closable);

    QString title() const;
    QString reason() const;
    bool isLoading() const { return m_loading; }
    QPushButton *retryButton() const { return m_retry; }
    QPushButton *closeButton() const { return m_close; }

signals:
    void retryRequested();

private:
    QLabel *m_title = nullptr;
    QLabel *m_reason = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_close = nullptr;
    bool m_loading = false;
};

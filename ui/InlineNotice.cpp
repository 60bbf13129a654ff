/*
 * Builds an overlay frame with a bold title, a wrapping reason line and retry and close buttons,
 * and starts out hidden. showLoading and showFailure switch its texts and button, then show it and
 * raise it above its siblings. Retry clicks are forwarded as retryRequested; close only hides the
 * frame. The buttons are exposed for callers and tests.
 */
#include "InlineNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

InlineNotice::InlineNotice(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("inlineNotice"));
    setAccessibleName(QStringLiteral("提示"));
    // Needed so the frame paints its own background rather than letting the panel beneath show
    // through.
    setAutoFillBackground(true);
    // The dark fill applies only to this frame, by its object name; labels inside draw white text
    // with no background of their own.
    setStyleSheet(QStringLiteral("#inlineNotice{background-color:rgba(20,30,45,235);border:1px solid #32435E;"
                                 "border-radius:5px;}"
                                 "QLabel{color:#ffffff;background:none;}"));

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("noticeTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setAlignment(Qt::AlignCenter);
    QFont bold = m_title->font();
    bold.setPixelSize(16);
    bold.setBold(true);
    m_title->setFont(bold);

    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("noticeReason"));
    m_reason->setTextFormat(Qt::PlainText);
    m_reason->setAlignment(Qt::AlignCenter);
    m_reason->setWordWrap(true);

    m_retry = new QPushButton(QStringLiteral("重试"), this);
    m_retry->setObjectName(QStringLiteral("retryButton"));
    m_retry->setAccessibleName(QStringLiteral("重试"));
    // Without this, pressing Enter in a dialog that holds the notice could trigger the button.
    m_retry->setAutoDefault(false);
    m_retry->setMinimumWidth(80);
    // The notice does not retry by itself; its owner reacts to the signal and may call
    // setRetrying.
    connect(m_retry, &QPushButton::clicked, this, &InlineNotice::retryRequested);

    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAccessibleName(QStringLiteral("关闭"));
    m_close->setAutoDefault(false);
    m_close->setMinimumWidth(80);
    m_close->hide();
    // Hiding emits nothing, so the owner is not told that the notice was dismissed.
    connect(m_close, &QPushButton::clicked, this, &QWidget::hide);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_retry);
    buttons->addWidget(m_close);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(m_title);
    layout->addWidget(m_reason);
    layout->addLayout(buttons);
    layout->addStretch();
    // Stays hidden until one of the show methods is called.
    hide();
}

void InlineNotice::showLoading()
{
    m_loading = true;
    m_title->setText(QStringLiteral("正在加载…"));
    m_reason->clear();
    // Clears the reason's tool tip left over from an earlier failure.
    m_reason->setToolTip(QString());
    m_retry->hide();
    show();
    // Raised so that the notice covers content widgets added after it.
    raise();
}

void InlineNotice::showFailure(const QString &title, const QString &reason)
{
    m_loading = false;
    m_title->setText(title);
    m_reason->setText(reason);
    m_reason->setToolTip(reason);
    setToolTip(reason);
    m_retry->show();
    // Re-enables a button that setRetrying(true) disabled while the retry was on the way.
    m_retry->setEnabled(true);
    show();
    raise();
}

void InlineNotice::setRetrying(bool retrying)
{
    m_retry->setEnabled(!retrying);
}

void InlineNotice::setClosable(bool closable)
{
    m_close->setVisible(closable);
}

QString InlineNotice::title() const
{
    return m_title->text();
}
QString InlineNotice::reason() const
{
    return m_reason->text();
}

/*
 * A hand-placed login form whose OK button emits the trimmed credentials before closing, with a
 * register button that opens the account site's registration page in the system browser.
 * showFailure adds a red line below the form and grows the dialog to fit it; clearFailure shrinks
 * it back.
 */
#include "LoginDialog.h"

#include "Globals.h"

#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginDialog"));
    // The content widget is placed by fixed geometry rather than by a dialog layout, so the
    // dialog's size is set by hand here and again in showFailure and clearFailure.
    resize(291, 94);
    setWindowTitle(QStringLiteral("请登陆"));

    auto *widget = new QWidget(this);
    widget->setObjectName(QStringLiteral("widget"));
    widget->setGeometry(10, 1, 271, 91);
    auto *verticalLayout = new QVBoxLayout(widget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto *grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    auto *label = new QLabel(QStringLiteral("用 户 名："), widget);
    label->setObjectName(QStringLiteral("label"));
    usernameEdit = new QLineEdit(widget);
    usernameEdit->setObjectName(QStringLiteral("usernameEdit"));
    usernameEdit->setAccessibleName(QStringLiteral("用户名"));
    auto *label2 = new QLabel(QStringLiteral("密    码："), widget);
    label2->setObjectName(QStringLiteral("label_2"));
    passwordEdit = new QLineEdit(widget);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setAccessibleName(QStringLiteral("密码"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    grid->addWidget(label, 0, 0);
    grid->addWidget(usernameEdit, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(passwordEdit, 1, 1);
    verticalLayout->addLayout(grid);

    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout"));
    regBtn = new QPushButton(QStringLiteral("立即注册"), widget);
    regBtn->setObjectName(QStringLiteral("regBtn"));
    // OK and Cancel go through accepted and rejected, so OK reaches the overridden accept, which
    // emits the login signal.
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, widget);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    row->addWidget(regBtn);
    row->addWidget(buttonBox);
    verticalLayout->addLayout(row);

    statusLabel = new QLabel(widget);
    statusLabel->setObjectName(QStringLiteral("label_status"));
    statusLabel->setTextFormat(Qt::PlainText);
    statusLabel->setWordWrap(true);
    statusLabel->setStyleSheet(QStringLiteral("color:#c0392b;"));
    // Hidden until showFailure; failureText reports empty while it is hidden.
    statusLabel->hide();
    verticalLayout->addWidget(statusLabel);
    content = widget;

    connect(buttonBox, &QDialogButtonBox::accepted, this, &LoginDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &LoginDialog::reject);
    connect(regBtn, &QPushButton::clicked, this, &LoginDialog::on_regBtn_clicked);
}

LoginDialog::~LoginDialog() = default;

// Built from g_accountBase, the same base as the account's other addresses.
QString LoginDialog::registrationAddress()
{
    return g_accountBase + QStringLiteral("/Login/reg");
}

void LoginDialog::showFailure(const QString &reason)
{
    statusLabel->setText(reason);
    statusLabel->setToolTip(reason);
    statusLabel->show();
    // The form keeps its size; the line is added below it.
    resize(291, 94 + 36);
    // The content widget grows by the same 36 pixels as the dialog, making room for the status
    // line.
    content->setGeometry(10, 1, 271, 91 + 36);
    // Shows and raises the dialog, since it may already have closed through accept when the login
    // failed.
    show();
    raise();
}

void LoginDialog::clearFailure()
{
    statusLabel->clear();
    statusLabel->hide();
    // Restores the sizes set in the constructor.
    content->setGeometry(10, 1, 271, 91);
    resize(291, 94);
}

QString LoginDialog::failureText() const
{
    // A hidden line counts as no failure, even if it still holds text.
    return statusLabel->isHidden() ? QString() : statusLabel->text();
}

void LoginDialog::accept()
{
    // Leading and trailing spaces are removed from both fields, and the signal is emitted before
    // the dialog closes.
    emit signalSiteLogin(usernameEdit->text().trimmed(), passwordEdit->text().trimmed());
    QDialog::accept();
}

void LoginDialog::on_regBtn_clicked()
{
    // Hands the registration address to the desktop's default handler, normally the web browser.
    QDesktopServices::openUrl(QUrl(registrationAddress()));
}

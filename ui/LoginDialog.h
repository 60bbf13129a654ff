#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the user name and password of a site account and hands them on, trimmed; the
// window that owns it performs the login and reports the outcome. Also opens the account
// site's registration page in the browser. The texts typed stay between showings.
class LoginDialog : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);
    ~LoginDialog() override;

    // The registration page: the account site followed by "/Login/reg".
    static QString registrationAddress();

    // Shows the dialog again with why the last sign-in failed, on a line of its own
    // (plain text); clearFailure() removes the line.
    void showFailure(const QString &reason);
    void clearFailure();
    QString failureText() const;

signals:
    void signalSiteLogin(QString username, QString password);

public slots:
    void accept() override;
    void on_regBtn_clicked();

private:
    QLineEdit *usernameEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QPushButton *regBtn = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    QWidget *content = nullptr;
    QLabel *statusLabel = nullptr; // the failure line, hidden while there is none
};

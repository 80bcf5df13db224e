/*
 * Runs a modal editor of one access policy's member list that works in place on the caller's array
 * for the length of exec. Add asks for a name, a password and an expiry in days. The context menu,
 * row activation and the delete button change or remove the current member. Each change writes
 * into the array and then rebuilds the table. Every prompt runs a nested event loop, so the
 * handlers check m_members and the current row again before they write.
 */
#include "app/gui/AclMemberDialog.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QTableWidgetItem>

#include "app/RowTexts.h"
#include "app/gui/FramelessWindow.h"
#include "app/gui/GuiUtil.h"
#include "app/gui/InputDialog.h"
#include "app/gui/MessageDialog.h"
#include "app/gui/UiScale.h"
#include "gt/core/util/MD5.h"
#include "tunnel/api/user/Acl.h"
#include "ui_AclMemberDialog.h"

using gt::core::DateTime;
using gt::core::String;

namespace {

// Shared by the add flow and the expiry edit, so both ask the same question.
QString const kExpiryLabel = QStringLiteral("请输入到期天数（留空则永不到期）：");
QString const kPasswordLabel = QStringLiteral("请输入密码：");

}  // namespace

AclMemberDialog::AclMemberDialog(QWidget* parent)
    : QDialog(parent), m_ui(new Ui::AclMemberDialog), m_menu(new QMenu(this)), m_members(nullptr) {
    m_ui->setupUi(this);
    FramelessWindow::setupDialog(this, parent);

    QTableWidget* table = m_ui->tableMember;
    table->verticalHeader()->setDefaultSectionSize(UiScale::scaled(40));
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->setColumnWidth(0, UiScale::scaled(136));
    table->setColumnWidth(1, UiScale::scaled(136));
    table->setColumnWidth(2, UiScale::scaled(128));
    table->setHorizontalHeaderLabels(
        {QStringLiteral("成员账号"), QStringLiteral("到期时间"), QStringLiteral("备注")});

    // Each entry pairs a menu text with its slot, and the menu lists them in this order.
    struct Entry {
        char const* text;
        void (AclMemberDialog::*slot)();
    } const entries[] = {
        {"重设密码", &AclMemberDialog::_on_actEditPwd_triggered},
        {"到期时间", &AclMemberDialog::_on_actEditExpire_triggered},
        {"备注", &AclMemberDialog::_on_actEditRemark_triggered},
        {"删除", &AclMemberDialog::_on_actDel_triggered},
    };
    for (Entry const& entry : entries) {
        QAction* action = new QAction(QString::fromUtf8(entry.text), this);
        connect(action, &QAction::triggered, this, entry.slot);
        m_menu->addAction(action);
    }
    FramelessWindow::setupMenu(m_menu);

    // With nothing selected yet, the delete button starts hidden.
    on_tableMember_itemSelectionChanged();
}

AclMemberDialog::~AclMemberDialog() = default;

void AclMemberDialog::exec(gt::core::Array<tunnel::AclMember>* members) {
    // The call returns at once while the dialog already shows, or when it is given no array.
    if (isVisible() || !members) return;
    // m_members is set only while exec runs. It is null afterwards, which turns every handler into
    // a no-op.
    m_members = members;
    _fillTable();
    // The tip is hidden after the first fill, so it shows only once a change has rebuilt the
    // table.
    m_ui->labelTip->hide();
    QDialog::exec();
    m_members = nullptr;
}

QString AclMemberDialog::expiryText(tunnel::AclMember const& member, DateTime now) {
    return toQString(tunnel::RowTexts::memberExpiry(member, now));
}

// toInt of the answer must fall in 1..MAX_DAYS; anything else gives DateTime(0), the value an
// empty answer also gets. Example: 30 gives the seconds of now's date plus 31 * SECONDS_PER_DAY,
// which is one day more than the count typed.
DateTime AclMemberDialog::expiryFromDays(String const& answer, DateTime now) {
    int const days = answer.toInt();
    if (days < 1 || days > MAX_DAYS) return DateTime(0);
    return DateTime(now.date().seconds() + (days + 1) * SECONDS_PER_DAY);
}

// The array stores the MD5 hex digest of the password's binary form, never the password typed.
String AclMemberDialog::passwordDigest(QString const& password) {
    return gt::core::md5Hex(fromQString(password).toBinary());
}

void AclMemberDialog::on_btnClose_clicked() { close(); }

void AclMemberDialog::on_btnCancel_clicked() { close(); }

void AclMemberDialog::on_btnAdd_clicked() {
    if (!m_members) return;
    QString const title = QStringLiteral("添加成员");
    String name;
    for (;;) {
        QString typed;
        if (!_askText(title, QStringLiteral("新账号（字母与数字，长度4至24位）："), &typed)) return;
        typed = typed.trimmed();
        QString problem;
        // Length is counted in QString characters after trimming. The duplicate check compares the
        // names lowercased, so "Bob" is refused when "bob" exists.
        if (typed.length() < MIN_NAME_LENGTH || typed.length() > MAX_NAME_LENGTH) {
            problem = QStringLiteral("请输入有效的账号格式");
        } else {
            name = fromQString(typed);
            String const folded = name.toLower();
            for (tunnel::AclMember const& member : *m_members) {
                if (member.name.toLower() == folded) {
                    problem = QStringLiteral("账号已存在");
                    break;
                }
            }
        }
        if (problem.isEmpty()) break;
        // The problem is shown, and then the name is asked for again.
        MessageDialog(this).information(title, problem);
        // A nested loop ran: the list may be gone with the dialog's run.
        if (!m_members) return;
    }
    QString password;
    if (!_askPassword(QStringLiteral("密码"), title, &password)) return;
    QString days;
    if (!_askText(QStringLiteral("到期时间"), kExpiryLabel, &days)) return;
    // The password and expiry prompts also ran nested loops, so the list is checked once more
    // before the add.
    if (!m_members) return;

    tunnel::AclMember member;
    member.name = name;
    member.pwd = passwordDigest(password);
    member.state = tunnel::Acl::ENABLED;
    member.expire_time = expiryFromDays(fromQString(days), DateTime::now());
    // The new member is appended at the end of the list.
    m_members->add(member);
    _fillTable();
}

void AclMemberDialog::on_btnDel_clicked() {
    int const row = _currentMember();
    if (row < 0) return;
    if (!MessageDialog(this).question(QStringLiteral("删除成员"),
                                      QStringLiteral("成员删除后，将在策略保存时生效。确认删除？\r\n")))
        return;
    // The question ran a nested loop: when the current row has moved meanwhile, nothing is
    // removed.
    if (_currentMember() != row) return;
    // Members after it move up and keep their order.
    m_members->remove(row, 1);
    _fillTable();
}

void AclMemberDialog::on_tableMember_itemSelectionChanged() {
    // Delete is hidden, not disabled, while no cell is selected.
    m_ui->btnDel->setVisible(!m_ui->tableMember->selectedItems().isEmpty());
}

void AclMemberDialog::_on_actEditPwd_triggered() {
    int const row = _currentMember();
    if (row < 0) return;
    QString password;
    QString const title = QStringLiteral("重设密码");
    // The password is written only when the same row is still current after the prompt.
    if (!_askPassword(title, title, &password) || _currentMember() != row) return;
    (*m_members)[row].pwd = passwordDigest(password);
    _fillTable();
}

void AclMemberDialog::_on_actEditExpire_triggered() {
    int const row = _currentMember();
    if (row < 0) return;
    QString days;
    if (!_askText(QStringLiteral("到期时间"), kExpiryLabel, &days) || _currentMember() != row) return;
    (*m_members)[row].expire_time = expiryFromDays(fromQString(days), DateTime::now());
    _fillTable();
}

void AclMemberDialog::_on_actEditRemark_triggered() {
    int const row = _currentMember();
    if (row < 0) return;
    QString remark;
    if (!_askText(QStringLiteral("备注"), QStringLiteral("请输入备注："), &remark) || _currentMember() != row)
        return;
    (*m_members)[row].remark = fromQString(remark);
    _fillTable();
}

void AclMemberDialog::_on_actDel_triggered() { on_btnDel_clicked(); }

void AclMemberDialog::on_tableMember_customContextMenuRequested(QPoint const&) {
    if (_currentMember() < 0) return;
    m_menu->popup(QCursor::pos());
}

// Activating a row opens the expiry edit.
void AclMemberDialog::on_tableMember_itemActivated(QTableWidgetItem*) { _on_actEditExpire_triggered(); }

void AclMemberDialog::_fillTable() {
    if (!m_members) return;
    QTableWidget* table = m_ui->tableMember;
    // One timestamp serves every row, so all the expiry texts of one fill are measured from the
    // same moment.
    DateTime const now = DateTime::now();
    table->setRowCount(m_members->count());
    for (int row = 0; row < m_members->count(); ++row) {
        tunnel::AclMember const& member = (*m_members)[row];
        table->setItem(row, 0, new QTableWidgetItem(toQString(tunnel::RowTexts::cut(member.name))));
        table->setItem(row, 1, new QTableWidgetItem(expiryText(member, now)));
        table->setItem(row, 2, new QTableWidgetItem(toQString(tunnel::RowTexts::cut(member.remark))));
    }
    m_ui->labelTip->show();
}

int AclMemberDialog::_currentMember() const {
    int const row = m_ui->tableMember->currentRow();
    // -1 when there is no list or the current row lies outside it, for example after a removal has
    // shortened the table.
    if (!m_members || row < 0 || row >= m_members->count()) return -1;
    return row;
}

// The prompt opens empty; masked hides the characters as they are typed.
bool AclMemberDialog::_askText(QString const& title, QString const& label, QString* text, bool masked) {
    InputDialog input(this);
    if (!input.getText(title, label, QString(), Qt::AlignLeft,
                       masked ? QLineEdit::Password : QLineEdit::Normal))
        return false;
    *text = input.text();
    return true;
}

bool AclMemberDialog::_askPassword(QString const& title, QString const& noticeTitle, QString* password) {
    for (;;) {
        if (!_askText(title, kPasswordLabel, password, true)) return false;
        // Only an empty answer is refused, so whitespace alone counts as a password. The loop ends
        // only on a non-empty answer or a cancel.
        if (!password->isEmpty()) return true;
        MessageDialog(this).information(noticeTitle, QStringLiteral("请输入密码"));
    }
}

// The ﾌｧｲﾙ menu's 文字コード submenu (reopening the file in a chosen encoding,
// converting the text to another), and the encoding questions of opening and
// saving: a converted file that will not save byte for byte, and a page
// whose charset declaration names another encoding than the file's.

#include "app/MainWindow.h"
#include "editor/Editor.h"

#include <QAction>
#include <QMenu>

namespace tw {

namespace {

// Builds the encoding submenu and runs its two commands, and asks the encoding questions that come
// up around loading and saving. One table drives both submenus, so an action's position is also
// its table index, which the refresh before showing relies on. Reopening reads the file again in
// the chosen encoding, while conversion first makes a plan, puts its questions, and changes the
// text only once they are answered. Agreement to a file's byte changes is kept in the document and
// goes hand in hand with the editor's read-only state: giving it makes the text editable.
struct EncodingItem {
    FileEncoding encoding;
    const char* suffix; // of the items' object names
};

// The encodings the submenu offers, in the order shown.
constexpr EncodingItem kEncodingItems[] = {
    {FileEncoding::ShiftJis, "SJIS"}, {FileEncoding::EucJp, "EUC"},       {FileEncoding::Utf8, "UTF8"},
    {FileEncoding::Iso2022Jp, "JIS"}, {FileEncoding::Utf16Le, "UTF16LE"}, {FileEncoding::Utf16Be, "UTF16BE"},
};

QString nameOf(FileEncoding encoding)
{
    return QString::fromLatin1(charsetName(encoding));
}

// One line of a conversion's list: where the character is, the character,
// its code point or, for bytes that are no character, the bytes.
QString describe(const UnconvertibleChar& c)
{
    QString what;
    // U+FFFD marks bytes that decode to no character, so the raw bytes are shown instead: the two
    // bytes 0x82 and 0xff give "<82 FF>".
    if (c.codePoint == 0xFFFD) {
        what = QStringLiteral("<%1>").arg(QString::fromLatin1(c.bytes.toHex(' ').toUpper()));
    } else {
        const char32_t codePoint = c.codePoint;
        // The code point is padded to at least four hex digits: 0xA9 gives U+00A9, while 0x1F600
        // keeps its five.
        what = QStringLiteral("%1  (U+%2)")
                   .arg(QString::fromUcs4(&codePoint, 1))
                   .arg(uint(c.codePoint), 4, 16, QLatin1Char('0'))
                   .toUpper();
    }
    return QStringLiteral("%1行 %2桁  %3").arg(c.line + 1).arg(c.column + 1).arg(what);
}

// The list may hold fewer entries than were found, so the full number comes in separately. With
// 100 entries and a count of 250, a last line says that these are the first 100 of 250.
QString listOf(const QList<UnconvertibleChar>& chars, qsizetype count)
{
    QStringList lines;
    for (const UnconvertibleChar& c : chars)
        lines.append(describe(c));
    if (count > chars.size())
        lines.append(QStringLiteral("(全 %1 個のうち最初の %2 個)").arg(count).arg(chars.size()));
    return lines.join(u'\n');
}

} // namespace

void MainWindow::createEncodingMenu()
{
    m_encodingMenu = m_fileMenu->addMenu(QStringLiteral("文字コード(&K)"));
    m_encodingMenu->setObjectName(QStringLiteral("mnEncoding"));
    // Check marks and enabled states are worked out just before the menu shows, so loading or
    // converting need not update them.
    connect(m_encodingMenu, &QMenu::aboutToShow, this, &MainWindow::updateEncodingMenu);
    m_reopenInMenu = m_encodingMenu->addMenu(QStringLiteral("指定の文字コードで開き直す(&R)"));
    m_reopenInMenu->setObjectName(QStringLiteral("mnEncReopen"));
    m_convertMenu = m_encodingMenu->addMenu(QStringLiteral("文字コードの変換(&C)"));
    m_convertMenu->setObjectName(QStringLiteral("mnEncConvert"));
    for (const EncodingItem& item : kEncodingItems) {
        // The lambdas capture this value by copy, as they run long after the loop has ended.
        const FileEncoding encoding = item.encoding;
        QAction* reopen = m_reopenInMenu->addAction(nameOf(encoding));
        reopen->setObjectName(QStringLiteral("mnEncReopen") + QLatin1String(item.suffix));
        reopen->setCheckable(true);
        connect(reopen, &QAction::triggered, this, [this, encoding] { reopenInEncoding(encoding); });
        QAction* convert = m_convertMenu->addAction(nameOf(encoding));
        convert->setObjectName(QStringLiteral("mnEncConvert") + QLatin1String(item.suffix));
        convert->setCheckable(true);
        connect(convert, &QAction::triggered, this, [this, encoding] { convertToEncoding(encoding); });
    }
}

void MainWindow::updateEncodingMenu()
{
    const FileEncoding current = m_editor->fileEncoding();
    const QList<QAction*> reopen = m_reopenInMenu->actions();
    const QList<QAction*> convert = m_convertMenu->actions();
    // Index i means the same encoding in the table and in both action lists, because
    // createEncodingMenu adds one action to each submenu per table entry. An extra action or
    // separator in either would break the pairing.
    for (qsizetype i = 0; i < reopen.size(); ++i) {
        const bool isCurrent = kEncodingItems[i].encoding == current;
        // Triggering a checkable action toggles its mark even if the user then declines the
        // question; setting each mark here puts that right.
        reopen[i]->setChecked(isCurrent);
        convert[i]->setChecked(isCurrent);
        // Converting to the current encoding would do nothing, but reopening in it stays
        // available, since that reads the file again.
        convert[i]->setEnabled(!isCurrent);
    }
    // A document that has no file yet has nothing to reopen.
    m_reopenInMenu->menuAction()->setEnabled(m_fileName != kNewFileName);
}

void MainWindow::reopenInEncoding(FileEncoding encoding)
{
    if (m_fileName == kNewFileName)
        return;
    // Reopening replaces the text with the file's, so unsaved edits would be lost; any answer but
    // Yes keeps them.
    if (m_editor->modified()) {
        const MsgAnswer answer =
            m_ui->message(this,
                          QStringLiteral("%1 は変更されています。変更を破棄して %2 で開き直しますか？")
                              .arg(m_fileName, nameOf(encoding)),
                          MsgKind::Confirmation, MsgButtons::YesNo, MsgAnswer::No, MsgAnswer::No);
        if (answer != MsgAnswer::Yes)
            return;
    }
    // The copy keeps the path for rememberEncoding, whatever the load does to m_fileName.
    const QString path = m_fileName;
    // The choice is remembered only when the file did open.
    if (openDocument(path, encoding))
        rememberEncoding(path, encoding);
}

// m_history and m_historyEncodings run in parallel: the encoding at index i belongs to the path at
// index i, so both must change together.
void MainWindow::rememberEncoding(const QString& path, FileEncoding encoding)
{
    bool found = false;
    for (qsizetype i = 0; i < m_history.size(); ++i) {
        if (m_history.at(i) == path) {
            m_historyEncodings[i] = encoding;
            found = true;
        }
    }
    // Without an entry the choice could not be remembered.
    if (!found)
        addHistory(path, encoding);
}

void MainWindow::convertToEncoding(FileEncoding encoding)
{
    EditorModel& model = m_editor->model();
    if (encoding == model.fileEncoding())
        return;
    const QString name = nameOf(encoding);
    // The plan is made before any question and applied only at the end, so leaving at any return
    // before that keeps the text and its encoding as they were.
    const ConversionPlan plan = model.planConversion(encoding);
    // Invalid bytes stop the conversion outright, unlike characters the target cannot hold, which
    // can become numeric references.
    if (!plan.possible()) {
        m_ui->messageWithList(this,
                              QStringLiteral("文字として正しくないバイトが %1 か所あるため、%2 に変換できません。"
                                             "次の箇所を直してから変換してください。")
                                  .arg(plan.invalidCount)
                                  .arg(name),
                              listOf(plan.invalid, plan.invalidCount), MsgKind::Warning, MsgButtons::Ok, MsgAnswer::Ok,
                              MsgAnswer::Ok);
        return;
    }
    if (plan.unheldCount > 0) {
        const MsgAnswer answer = m_ui->messageWithList(this,
                                                       QStringLiteral("次の %1 個の文字は %2 で表せません。"
                                                                      "数値文字参照 (&#番号;) にして変換しますか？")
                                                           .arg(plan.unheldCount)
                                                           .arg(name),
                                                       listOf(plan.unheld, plan.unheldCount), MsgKind::Confirmation,
                                                       MsgButtons::YesNo, MsgAnswer::No, MsgAnswer::No);
        if (answer != MsgAnswer::Yes)
            return;
    }
    bool updateDeclaration = false;
    // The question comes only when the declaration would not match the target: a page declaring
    // UTF-8 that is converted to UTF-8 is not asked about.
    if (const std::optional<CharsetDeclaration> declaration = model.charsetDeclaration();
        declaration && encodingForCharset(declaration->name) != encoding) {
        const MsgAnswer answer =
            m_ui->message(this,
                          QStringLiteral("ページの文字コード宣言 (charset=%1) を %2 に書き換えますか？")
                              .arg(QString::fromLatin1(declaration->name), name),
                          MsgKind::Confirmation, MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
        // Abort drops the whole conversion, whereas No converts and leaves the declaration as
        // written.
        if (answer == MsgAnswer::Abort)
            return;
        updateDeclaration = answer == MsgAnswer::Yes;
    }
    model.convert(plan, updateDeclaration);
    // Converting is the user's own choice of new bytes: a file that waited
    // for agreement to save changes has it now.
    model.document().agreeToChanges();
    // This lifts the read-only state left by a No in askAgreementAfterLoad.
    setDocumentReadOnly(false);
}

void MainWindow::askAgreementAfterLoad()
{
    TextDocument& document = m_editor->model().document();
    bool readOnly = false;
    if (document.awaitsAgreement()) {
        const MsgAnswer answer = m_ui->message(
            this,
            QStringLiteral("%1 は %2 から変換して開きました。保存すると、編集していない部分も次のように変わります。\n\n"
                           "%3\n\n"
                           "編集しますか？「いいえ」のときは読み取り専用で開き、保存するときにもう一度確認します。")
                .arg(m_fileName, nameOf(document.fileEncoding()), document.findings().changeSummary),
            MsgKind::Warning, MsgButtons::YesNo, MsgAnswer::No, MsgAnswer::No);
        if (answer == MsgAnswer::Yes)
            document.agreeToChanges();
        else
            readOnly = true;
    }
    // Set even when nothing was asked, so that a read-only state from the previous document does
    // not carry over to this one.
    setDocumentReadOnly(readOnly);
}

// Both questions may come up in one save, and false means that the save must not go on.
bool MainWindow::mayWriteDocument()
{
    EditorModel& model = m_editor->model();
    TextDocument& document = model.document();
    if (document.awaitsAgreement()) {
        const MsgAnswer answer = m_ui->message(
            this,
            QStringLiteral("保存すると、編集していない部分も次のように変わります。\n\n%1\n\n保存しますか？")
                .arg(document.findings().changeSummary),
            MsgKind::Warning, MsgButtons::YesNo, MsgAnswer::No, MsgAnswer::No);
        // The document still awaits agreement after a refusal, so the next save asks again.
        if (answer != MsgAnswer::Yes)
            return false;
        document.agreeToChanges();
        setDocumentReadOnly(false);
    }
    if (model.declarationDisagrees()) {
        // The declaration is read without a check because declarationDisagrees has just reported
        // one that differs.
        const QString declared = QString::fromLatin1(model.charsetDeclaration()->name);
        const QString name = nameOf(model.fileEncoding());
        // Told once that the declaration stays, the user is not asked again
        // at every save of the same page while nothing about it changes.
        const QString kept = m_fileName + QLatin1Char('\n') + declared + QLatin1Char('\n') + name;
        // The key joins file name, declared charset and encoding, so a change in any of them
        // brings the question back. Only the latest key is held: a No for a second page replaces
        // the first page's.
        if (kept == m_keptDeclaration)
            return true;
        const MsgAnswer answer = m_ui->message(
            this,
            QStringLiteral("ページの文字コード宣言 (charset=%1) は、保存する文字コード %2 と違います。\n\n"
                           "「はい」: 宣言を %2 に直して保存します。\n"
                           "「いいえ」: そのまま保存します。")
                .arg(declared, name),
            MsgKind::Warning, MsgButtons::YesNoAbort, MsgAnswer::Yes, MsgAnswer::Abort);
        // Anything but Yes or No cancels the save and records nothing, so the question returns
        // next time.
        if (answer != MsgAnswer::Yes && answer != MsgAnswer::No)
            return false;
        // Yes corrects the declaration in the text before it is written; only No needs
        // remembering, since the mismatch then remains.
        if (answer == MsgAnswer::Yes)
            model.fixDeclaration();
        else
            m_keptDeclaration = kept;
    }
    return true;
}

} // namespace tw

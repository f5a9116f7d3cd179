#pragma once

// What the group window's tests share, whether the window stands alone over
// a stand-in document side or among the program's windows: scripted answers
// with a multiple choice in the open dialog, and driving the tree.

#include "editor/Editor.h"
#include "group/GroupWindow.h"
#include "support/ScriptedUi.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <deque>

namespace tw::test {

class GroupUi : public ScriptedUi {
public:
    std::deque<QStringList> multiFiles; // answers for a dialog that allows several files

    bool openFile(QWidget* parent, FileDialogState& state) override
    {
        if (!state.multiSelect || multiFiles.empty())
            return ScriptedUi::openFile(parent, state);
        fileDialogs.append(state);
        const QStringList chosen = multiFiles.front();
        multiFiles.pop_front();
        if (chosen.isEmpty())
            return false;
        state.fileName = chosen.first();
        state.fileNames = chosen;
        return true;
    }
};

// Base gives path(name) in a temporary folder; the fixture built on this
// sets grp in its startGroup().
template <class Base, class Ui = GroupUi>
class GroupFixture : public Base {
protected:
    Ui gui;
    GroupWindow* grp = nullptr;

    void SetUp() override
    {
        Base::SetUp();
        writeFile(extFile(), ".txt\r\n.htm\r\n");
    }
    void TearDown() override
    {
        Base::TearDown();
        EXPECT_TRUE(gui.allAnswersUsed() && gui.multiFiles.empty()) << "scripted answers left over";
    }

    QString extFile() const { return this->path("tagwright.ext"); }

    // A tree from group-file text, as a loaded file gives it.
    void setTree(const QByteArray& groupFile) { grp->setGroupTree(readGroup(groupFile, grp->extensionList).tree); }
    QTreeWidgetItem* item(int top, int child = -1)
    {
        QTreeWidgetItem* t = grp->treeView->topLevelItem(top);
        return child < 0 || !t ? t : t->child(child);
    }
    void press(QTreeWidgetItem* it, Qt::MouseButton button = Qt::LeftButton)
    {
        const QRect r = grp->treeView->visualItemRect(it);
        ASSERT_TRUE(r.isValid()) << "item not on the screen";
        QTest::mouseClick(grp->treeView->viewport(), button, {}, r.center());
    }
    // Left clicks down to a file item, opening its group on the way.
    void clickFile(int top, int child)
    {
        press(item(top));
        press(item(top, child));
    }
    QString file(const QString& name, const QByteArray& bytes)
    {
        writeFile(this->path(name), bytes);
        return this->path(name);
    }
    QByteArray groupLine(const QString& p) { return "\t" + p.toUtf8() + "\r\n"; }
    QByteArray viewerText() { return grp->viewer->lines().text(); }
    QAction* sizeItem(const char* caption) { return grp->findChild<QAction*>(QStringLiteral("mnSize") + caption); }
    // The group tree's unsaved-changes question, as asked.
    void expectGroupQuestion(const AskedMessage& m)
    {
        EXPECT_EQ(m.text, QStringLiteral("グループリストが保存されていません。保存しますか？"));
        EXPECT_EQ(m.kind, MsgKind::Information);
        EXPECT_EQ(m.buttons, MsgButtons::YesNoAbort);
        EXPECT_EQ(m.defaultAnswer, MsgAnswer::Yes);
        EXPECT_EQ(m.escapeAnswer, MsgAnswer::Abort);
    }
};

} // namespace tw::test

#pragma once

// A main window on the offscreen platform with a small XML language file of two applications.

#include "controls/qzStatusbar.h"
#include "editor/MainForm.h"

#include "GuiInput.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace EditorFixture {

// BETA is listed first in the file, ALPHA second. BETA holds EN, DE and FR; FR lacks the cancel
// button, and the about form's label has EN only. ALPHA has no components and no messages.
inline const char* const TwoApplications = R"(<?xml version="1.0" encoding="UTF-8"?>
<qzTranslation>
  <Applications>
    <BETA Languages="EN,DE,FR">
      <Components>
        <MAINFORM>
          <TLABEL>
            <TITLE><EN>Title</EN></TITLE>
          </TLABEL>
          <TBUTTON>
            <OKBUTTON><EN Description="confirms">OK</EN><DE>OK</DE><FR Description="valide">D'accord</FR></OKBUTTON>
            <CANCELBUTTON><EN Description="closes">Cancel</EN><DE>Abbrechen</DE></CANCELBUTTON>
          </TBUTTON>
        </MAINFORM>
        <ABOUTFORM>
          <TLABEL>
            <VERSION><EN>Version</EN></VERSION>
          </TLABEL>
        </ABOUTFORM>
      </Components>
      <Items>
        <ZEBRA><EN>Zebra</EN></ZEBRA>
        <APPLE><EN>Apple</EN><DE>Apfel</DE></APPLE>
      </Items>
      <Messages>
        <SAVED><EN>Saved</EN><DE>Gespeichert</DE><FR>Enregistré</FR></SAVED>
      </Messages>
    </BETA>
    <ALPHA Languages="EN,ES">
      <Items>
        <ONE><EN>One</EN><ES>Uno</ES></ONE>
      </Items>
    </ALPHA>
  </Applications>
</qzTranslation>
)";

// Records every message box instead of showing it.
struct DialogRecorder {
    DialogRecorder()
    {
        Old = SetMessageDlgHook([this](const QString& msg, TMsgDlgType type, TMsgDlgButtons) {
            Messages.push_back(msg);
            Types.push_back(type);
            return mrOk;
        });
    }
    ~DialogRecorder() { SetMessageDlgHook(Old); }
    TMessageDlgHook Old;
    std::vector<QString> Messages;
    std::vector<TMsgDlgType> Types;
};

inline void WriteFile(const QString& Path, const QByteArray& Content)
{
    QFile f(Path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Content);
}

// The child of Parent (a top-level node for none) with the given text, or none.
inline TTreeNode* Child(TTreeView* Tree, TTreeNode* Parent, const QString& Text)
{
    TTreeNode* n = Parent ? Parent->getFirstChild() : Tree->Items()->GetFirstNode();
    for (; n; n = n->getNextSibling())
        if (n->Text() == Text)
            return n;
    return nullptr;
}

// The node at a "/"-separated path of node texts.
inline TTreeNode* NodeAt(TTreeView* Tree, const QString& Path)
{
    TTreeNode* n = nullptr;
    for (const QString& part : Path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        n = Child(Tree, n, part);
        if (!n)
            return nullptr;
    }
    return n;
}

inline QStringList ChildTexts(TTreeView* Tree, TTreeNode* Parent)
{
    QStringList texts;
    for (TTreeNode* n = Parent ? Parent->getFirstChild() : Tree->Items()->GetFirstNode(); n; n = n->getNextSibling())
        texts << n->Text();
    return texts;
}

inline QStringList Captions(TMenuItem* Menu)
{
    QStringList captions;
    for (int i = 0; i < Menu->Count(); ++i)
        captions << Menu->Items(i)->Caption();
    return captions;
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        StorePath = Dir.filePath(QStringLiteral("store.xml"));
        WriteFile(StorePath, TwoApplications);
        Form = std::make_unique<TMainForm>(nullptr);
        Form->Show();
    }
    void TearDown() override { Form.reset(); }

    void Open() { Form->OpenTranslation(StorePath); }

    // Clicks a node of the tree with the mouse, as the user does; the node is made visible first.
    void ClickNode(const QString& Path)
    {
        TTreeNode* node = NodeAt(Form->TransTreeView, Path);
        ASSERT_NE(node, nullptr) << qPrintable(Path);
        node->MakeVisible();
        QTreeWidget* tree = Form->TransTreeView->Tree();
        QRect r = tree->visualItemRect(node->Item());
        GuiInput::MouseClick(tree->viewport(), Qt::LeftButton, r.center());
        ASSERT_EQ(Form->TransTreeView->Selected(), node) << qPrintable(Path);
    }

    // Opens the tree's context menu at a node (or at empty space for no path) with a real event.
    void ContextMenuAt(const QString& Path)
    {
        QTreeWidget* tree = Form->TransTreeView->Tree();
        QPoint pos;
        if (Path.isEmpty()) {
            pos = QPoint(5, tree->viewport()->height() - 3);
        } else {
            TTreeNode* node = NodeAt(Form->TransTreeView, Path);
            ASSERT_NE(node, nullptr) << qPrintable(Path);
            node->MakeVisible();
            pos = tree->visualItemRect(node->Item()).center();
        }
        GuiInput::MouseClick(tree->viewport(), Qt::RightButton, pos);
        QContextMenuEvent e(QContextMenuEvent::Mouse, pos, tree->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(tree->viewport(), &e);
        if (QMenu* menu = Form->TreePopupMenu->Menu())
            menu->close();
    }

    TqzStatusbarItem* Field(int Index) { return Form->MainStatusBar->Items()->Items(Index); }

    QTemporaryDir Dir;
    QString StorePath;
    DialogRecorder Dialogs;
    std::unique_ptr<TMainForm> Form;
};

// The entry behind a node of the tree.
inline TNodeObjectEnhancer* Data(TTreeNode* Node)
{
    return static_cast<TNodeObjectEnhancer*>(Node->Data());
}

} // namespace EditorFixture

// One-level undo and redo of an edit's text, each edit with its own texts.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "dlgs/CEditUndoRedo.h"
#include "platform/ui/CEdit.h"
#include "platform/ui/CMultiLineEdit.h"

using zv7::ui::CEdit;
using zv7::ui::CMultiLineEdit;

TEST(EditUndoRedo, UndoBringsBackTheSavedTextAndRedoTheReplacedOne)
{
    CEdit edit;
    CEditUndoRedo undo(&edit);
    QSignalSpy changed(&edit, &CEdit::userChanged);
    edit.SetText("abc");
    EXPECT_TRUE(undo.SaveText(edit.Text()));
    edit.SetText("abcd");
    // Undo puts the saved "abc" into the edit and keeps the replaced "abcd", which Redo then
    // brings back. Redo has nothing of its own to save.
    EXPECT_TRUE(undo.Undo());
    EXPECT_EQ(edit.Text(), "abc");
    EXPECT_TRUE(undo.Redo());
    EXPECT_EQ(edit.Text(), "abcd");
    EXPECT_EQ(changed.count(), 2);  // the user asked for both changes
}

TEST(EditUndoRedo, AnotherEditsSaveLeavesItAlone)
{
    CEdit first;
    CMultiLineEdit second;
    CEditUndoRedo firstUndo(&first);
    CEditUndoRedo secondUndo(&second);
    first.SetText("abc");
    firstUndo.SaveText("abc");
    first.SetText("abcd");
    second.SetText("line");
    // The saved text is the one passed in, not the one in the edit: "other" was never shown, yet
    // Undo brings it.
    secondUndo.SaveText("other");
    EXPECT_TRUE(firstUndo.Undo());
    EXPECT_EQ(first.Text(), "abc");
    EXPECT_TRUE(secondUndo.Undo());
    EXPECT_EQ(second.Text(), "other");
    EXPECT_TRUE(secondUndo.Redo());
    EXPECT_EQ(second.Text(), "line");
}

TEST(EditUndoRedo, TextsAreCutTo499Characters)
{
    CEdit edit;
    CEditUndoRedo undo(&edit);
    undo.SaveText(QString(600, QChar(u'x')));
    edit.SetText(QString(700, QChar(u'y')));
    // Both texts are cut, the saved one from 600 and the replaced one from 700 characters, so Redo
    // gives back only the first 499 of the y.
    undo.Undo();
    EXPECT_EQ(edit.Text().size(), 499);
    undo.Redo();
    EXPECT_EQ(edit.Text(), QString(499, QChar(u'y')));

    CEditUndoRedo none(nullptr);
    // Without an edit a text can still be saved, but there is nothing to put it into, so Undo
    // answers false.
    EXPECT_TRUE(none.SaveText("a"));
    EXPECT_FALSE(none.Undo());
}

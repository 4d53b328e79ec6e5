#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

#include "GuiInput.h"

#include <QTimer>
#include <gtest/gtest.h>

TEST(Forms, TheKeyThatClosesAModalFormDoesNotActInTheWindowBelow)
{
    TForm main(nullptr);
    auto* below = new TEdit(&main);
    below->SetParent(&main);
    int releases = 0;
    below->OnKeyUp = [&](TObject*, Word& Key, TShiftState) {
        if (Key == VK_RETURN)
            ++releases;
    };
    main.Show();

    TForm dialog(nullptr);
    auto* name = new TEdit(&dialog);
    name->SetParent(&dialog);
    auto* ok = new TButton(&dialog);
    ok->SetParent(&dialog);
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    QTimer::singleShot(0, [&] { GuiInput::KeyPress(name->Widget(), Qt::Key_Return); });
    EXPECT_EQ(dialog.ShowModal(), mrOk);

    // The release of the Enter that confirmed the dialog comes to the window below it.
    GuiInput::KeyRelease(below->Widget(), Qt::Key_Return);
    EXPECT_EQ(releases, 0);
    // Keys pressed there afterwards reach it as always.
    GuiInput::KeyClick(below->Widget(), Qt::Key_Return);
    GuiInput::KeyRelease(below->Widget(), Qt::Key_Return);
    EXPECT_EQ(releases, 2);
}

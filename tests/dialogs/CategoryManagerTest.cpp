/*
 * Tests for the category manager dialog, checked against the category table and the main task
 * list. keepOnly trims the seeded categories to the given names, storedNames and rows read the
 * table and the dialog list in order, and select makes a row current as a click would. Message
 * boxes are recorded by messages(), and expectLastMessage checks the last one's text, title, icon
 * and OK-only buttons. Colour picks come from app->desktop(), primed with setNextColor before each
 * click on the swatch.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "common/AppFixture.h"
#include "widgets/DesktopServices.h"
#include "dialogs/frmManageCategories.h"
#include "widgets/CategoryColor.h"

using namespace tivomar;

namespace {

// The dialog's texts are compared as whole strings, so any change in wording fails these tests.
const QString kEnterName = QStringLiteral("Please enter the name of the category.");
const QString kDuplicate = QStringLiteral("This category already exists! Please choose another name.");
const QString kLast = QStringLiteral(
    "This is the last task type. Unable to delete it. Please add another before deleting this "
    "one or modify this one.");


}  // namespace

class CategoryManager : public AppFixture {
protected:
    // The database starts with Work (1, red), Personal (2) and Other (3).
    void keepOnly(const QStringList& names)
    {
        // Removes by ID every seeded category whose name is not in the list.
        for (const CategoryRecord& c : db().Categories())
            if (!names.contains(c.name))
                db().RemoveCategory(c.id);
    }
    QStringList storedNames()
    {
        QStringList out;
        for (const CategoryRecord& c : db().Categories())
            out << c.name;
        return out;
    }
    static QStringList rows(const frmManageCategories& d)
    {
        QStringList out;
        for (int i = 0; i < d.lstTypes->topLevelItemCount(); ++i)
            out << d.lstTypes->topLevelItem(i)->text(0);
        return out;
    }
    static void select(frmManageCategories& d, int row)
    {
        d.lstTypes->setCurrentItem(d.lstTypes->topLevelItem(row));
    }
    void expectLastMessage(const QString& text, MsgIcon icon)
    {
        ASSERT_FALSE(messages().shown().isEmpty());
        const auto& m = messages().shown().last();
        EXPECT_EQ(m.text, text);
        EXPECT_EQ(m.title, QStringLiteral("Tivomar"));
        EXPECT_EQ(m.icon, icon);
        EXPECT_EQ(m.buttons, MsgButtons::Ok);
    }
    // The flag is read from the native window handle, so it reflects what was applied to the
    // window itself.
    bool mainOnTop() { return win().windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint); }
};

TEST_F(CategoryManager, LoadsTableOrderWithIdsAndNothingSelected)
{
    frmManageCategories d(app->services(), &win());
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Manage Task Categories"));
    EXPECT_EQ(d.lstTypes->headerItem()->text(0), QStringLiteral("Category"));
    ASSERT_EQ(rows(d), (QStringList{"Work", "Personal", "Other"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.lstTypes->topLevelItem(i)->data(0, Qt::UserRole).toInt(), db().Categories()[i].id);
    EXPECT_TRUE(d.txtCategory->text().isEmpty());
    // With no row selected the swatch shows SystemButtonTextColor and both row buttons are
    // disabled.
    EXPECT_EQ(d.SwatchColor(), SystemButtonTextColor);
    EXPECT_FALSE(d.cmdChangeType->isEnabled());
    EXPECT_FALSE(d.cmdRemoveType->isEnabled());

    select(d, 1);
    EXPECT_EQ(d.txtCategory->text(), QStringLiteral("Personal"));
    // Selecting Personal loads its stored colour value, 32768, into the swatch.
    EXPECT_EQ(d.SwatchColor(), 32768);
    EXPECT_TRUE(d.cmdChangeType->isEnabled());
    EXPECT_TRUE(d.cmdRemoveType->isEnabled());
}

TEST_F(CategoryManager, AddRefusesEmptyAndExactDuplicatesOnly)
{
    keepOnly({"Work"});
    frmManageCategories d(app->services(), &win());
    struct Case {
        const char* name;
        const QString* refusal;  // null: accepted
        MsgIcon icon;
    };
    // The cases run in order on one dialog, so "work" is accepted the first time and then refused
    // as an exact duplicate of itself.
    const Case cases[] = {
        {"", &kEnterName, MsgIcon::Warning},
        {"Work", &kDuplicate, MsgIcon::Critical},
        {"work", nullptr, MsgIcon::None},
        {"Work ", nullptr, MsgIcon::None},
        {" ", nullptr, MsgIcon::None},  // no trimming: spaces are a name
        {"work", &kDuplicate, MsgIcon::Critical},
    };
    QStringList expected{"Work"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages().clearShown();
        d.txtCategory->setText(QString::fromLatin1(c.name));
        d.cmdAddType->click();
        if (c.refusal) {
            expectLastMessage(*c.refusal, c.icon);
        } else {
            EXPECT_TRUE(messages().shown().isEmpty());
            expected << QString::fromLatin1(c.name);
            // An accepted add clears the text box.
            EXPECT_TRUE(d.txtCategory->text().isEmpty());
        }
        EXPECT_EQ(storedNames(), expected);
        EXPECT_EQ(rows(d), expected);
    }
}

TEST_F(CategoryManager, AddWithoutPickingStoresTheSystemTextColourDrawnAsButtonText)
{
    // The task is there only so that its row colour can be checked once it is given the new
    // category.
    ops().AddTaskRecord(QStringLiteral("task"), Today(), 3, 0, false, QString(), 1, false);
    frmManageCategories d(app->services(), &win());
    d.txtCategory->setText(QStringLiteral("Plain"));
    d.cmdAddType->click();
    const CategoryRecord plain = db().Categories().last();
    ASSERT_EQ(plain.name, QStringLiteral("Plain"));
    // Without a pick the stored value is the SystemButtonTextColor marker, which the swatch draws
    // as the palette's ButtonText.
    EXPECT_EQ(plain.color, SystemButtonTextColor);
    EXPECT_EQ(d.lblColor->palette().color(QPalette::Window), d.palette().color(QPalette::ButtonText));

    db().SetCategory(Today(), 1, plain.id);
    win().RefreshDayList();
    // List rows in that category are drawn in the list's own ButtonText colour as well.
    EXPECT_EQ(row(0).data(Qt::ForegroundRole).value<QColor>(),
              list().palette().color(QPalette::ButtonText));
}

TEST_F(CategoryManager, SwatchTakesThePickedColourAndIgnoresCancel)
{
    frmManageCategories d(app->services(), &win());
    app->desktop().setNextColor(QColor(0x12, 0x34, 0x56));
    QTest::mouseClick(d.lblColor, Qt::LeftButton);
    // RGB 0x12, 0x34, 0x56 is stored as 0x563412: red in the low byte, blue in the high byte.
    EXPECT_EQ(d.SwatchColor(), 0x563412);
    EXPECT_EQ(d.lblColor->palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    // An invalid QColor stands for a cancelled picker; the swatch keeps the previous value.
    app->desktop().setNextColor(QColor());
    QTest::mouseClick(d.lblColor, Qt::LeftButton);
    EXPECT_EQ(d.SwatchColor(), 0x563412);
}

TEST_F(CategoryManager, ModifyKeepsOwnNameButRefusesAnotherOne)
{
    frmManageCategories d(app->services(), &win());
    select(d, 1);  // Personal
    app->desktop().setNextColor(QColor(0x12, 0x34, 0x56));
    QTest::mouseClick(d.lblColor, Qt::LeftButton);
    // Keeping its own name, Personal, does not count as a duplicate.
    d.cmdChangeType->click();
    EXPECT_TRUE(messages().shown().isEmpty());
    const auto personal = db().FindCategory(2);
    ASSERT_TRUE(personal);
    EXPECT_EQ(personal->name, QStringLiteral("Personal"));
    EXPECT_EQ(personal->color, 0x563412);
    // Afterwards the first row is selected and shown.
    EXPECT_EQ(d.txtCategory->text(), QStringLiteral("Work"));
    EXPECT_TRUE(d.cmdChangeType->isEnabled());

    select(d, 1);
    d.txtCategory->setText(QStringLiteral("Work"));
    // Renaming Personal to the existing Work is refused and the store is left unchanged.
    d.cmdChangeType->click();
    expectLastMessage(kDuplicate, MsgIcon::Critical);
    EXPECT_EQ(storedNames(), (QStringList{"Work", "Personal", "Other"}));

    d.txtCategory->setText(QStringLiteral("personal"));
    d.cmdChangeType->click();
    // A case-only change is accepted, since only exact matches count as duplicates.
    EXPECT_EQ(storedNames(), (QStringList{"Work", "personal", "Other"}));
}

TEST_F(CategoryManager, RemovesWithoutQuestionButKeepsTheLastOne)
{
    keepOnly({"Work", "Personal"});
    frmManageCategories d(app->services(), &win());
    select(d, 1);
    // Removing a category other than the last asks nothing, and the remaining first row becomes
    // selected.
    d.cmdRemoveType->click();
    EXPECT_TRUE(messages().shown().isEmpty());
    EXPECT_EQ(storedNames(), QStringList{"Work"});
    ASSERT_EQ(rows(d), QStringList{"Work"});
    EXPECT_TRUE(d.lstTypes->topLevelItem(0)->isSelected());

    // The last category cannot be removed; an information message is shown instead.
    d.cmdRemoveType->click();
    expectLastMessage(kLast, MsgIcon::Information);
    EXPECT_EQ(storedNames(), QStringList{"Work"});
}

TEST_F(CategoryManager, EveryWayOfClosingLeavesTheMainListShowingTheChange)
{
    ops().AddTaskRecord(QStringLiteral("task"), Today(), 3, 1, false, QString(), 1, false);
    win().RefreshDayList();
    // With always-on-top on, the main window should lose the flag while the dialog is shown and
    // get it back on close.
    action("mnuAlwaysOnTop")->setChecked(true);

    enum class Way { CloseBox, Escape, CloseButton };
    int round = 0;
    // Each round uses a distinct name, so a row left over from an earlier round cannot pass the
    // check.
    for (const Way way : {Way::CloseBox, Way::Escape, Way::CloseButton}) {
        SCOPED_TRACE(int(way));
        const QString renamed = QStringLiteral("Renamed %1").arg(++round);
        frmManageCategories d(app->services(), &win());
        d.show();
        EXPECT_FALSE(mainOnTop());
        select(d, 0);
        d.txtCategory->setText(renamed);
        d.cmdChangeType->click();

        switch (way) {
        case Way::CloseBox: d.close(); break;
        // Escape sent to the text box reaches the dialog and closes it.
        case Way::Escape: QTest::keyClick(d.txtCategory, Qt::Key_Escape); break;
        case Way::CloseButton: d.cmdClose->click(); break;
        }
        EXPECT_FALSE(d.isVisible());
        EXPECT_TRUE(mainOnTop());
        // The main list follows the store, so it shows the change however the dialog closes.
        EXPECT_EQ(row(0).siblingAtColumn(1).data().toString(), renamed);
    }
}

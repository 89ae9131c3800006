/*
 * Exercises the base form every other form derives from. The form's look and its four standard
 * actions are checked as soon as it is constructed, while the minimum-size rule runs only when the
 * form is created, either explicitly or on the first show. Closing goes through the close handler,
 * which may hide, minimise, refuse or free the form, and a free-on-close form also nulls the
 * QPointer it was bound to. Modal use is covered: the visible actions depend on being main, modal
 * or stay-on-top, and the OK and cancel actions end exec() with their results. The last two tests
 * cover the list key hook and blank-text-to-null storage.
 */
#include "frame/forms/Alusvorm.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

using tamme::forms::TCloseAction;
using tamme::forms::TfmAlusvorm;

namespace {

class AlusvormTest : public ::testing::Test {
protected:
    // Delivers pending deleteLater events, so a form that frees itself is gone before its QPointer
    // is checked.
    static void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
};

TEST_F(AlusvormTest, Defaults) {
    // The palette is changed before the form is built, so the form must take its Window colour
    // from the Button colour.
    QPalette nupuvarv = QApplication::palette();
    nupuvarv.setColor(QPalette::Button, QColor(0x12, 0x34, 0x56));
    QApplication::setPalette(nupuvarv);
    TfmAlusvorm form;
    EXPECT_EQ(form.windowTitle(), "Alusvorm");
    EXPECT_EQ(form.size(), QSize(988, 665));
    EXPECT_EQ(form.font().pixelSize(), 13);
    EXPECT_EQ(form.font().family(), "Arial");
    EXPECT_FALSE(form.font().bold());
    // The form's ground is the buttons' face colour, painted by the form itself.
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0x12, 0x34, 0x56));
    EXPECT_TRUE(form.autoFillBackground());
    EXPECT_FALSE(form.VabastaSulgemisel);
    EXPECT_FALSE(form.LastDeactivateTime().isValid());
    // Parallel tables indexed by action position; only the first, the close action, is visible by
    // default.
    const QStringList captions = {"S&ule", "Välju", "OK", "Tühista"};
    const QList<bool> visible = {true, false, false, false};
    const QList<int> images = {7, 8, 4, 3};
    const QList<QAction*> actions = form.ActionList();
    ASSERT_EQ(actions.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(actions[i]->text(), captions[i]);
        EXPECT_EQ(actions[i]->isVisible(), visible[i]) << i;
        EXPECT_EQ(actions[i]->property("imageIndex").toInt(), images[i]);
        EXPECT_EQ(actions[i]->property("category").toString(), "Vorm");
    }
}

// Sizes are of the whole window, frame included, as the platform reports the
// frame; the offscreen platform gives its windows one.
TEST_F(AlusvormTest, MinimumSizeRuleCountsTheFrame) {
    // Sizes are whole-window sizes. 620x460 gets no minimum; 621x461 gets 620x420; a preset
    // minimum width of 300 is kept on a 900x300 form with no minimum height.
    const struct {
        QSize size;
        int presetMinWidth;
        int minWidth;
        int minHeight;
    } cases[] = {
        {{620, 460}, 0, 0, 0},
        {{621, 461}, 0, 620, 420},
        {{900, 300}, 300, 300, 0},  // a minimum the descendant set stays
    };
    for (const auto& c : cases) {
        TfmAlusvorm form;
        // winId creates the native window, so the frame margins are known before resizing.
        form.winId();
        const QMargins frame = form.windowHandle()->frameMargins();
        const QSize frameSize(frame.left() + frame.right(), frame.top() + frame.bottom());
        ASSERT_GT(frameSize.width(), 0);
        ASSERT_GT(frameSize.height(), 0);
        form.setMinimumWidth(c.presetMinWidth);
        // Subtracting the frame makes the whole window exactly the case's size.
        form.resize(c.size - frameSize);
        form.EnsureFormCreated();
        // Converts a client minimum to a whole-window one, leaving 0, meaning no minimum, as 0.
        const auto whole = [](int clientMinimum, int frameExtent) {
            return clientMinimum == 0 ? 0 : clientMinimum + frameExtent;
        };
        // A preset minimum is compared raw, since it was set as a client width.
        EXPECT_EQ(c.presetMinWidth ? form.minimumWidth() : whole(form.minimumWidth(), frameSize.width()), c.minWidth)
            << c.size.width();
        EXPECT_EQ(whole(form.minimumHeight(), frameSize.height()), c.minHeight) << c.size.height();
    }
}

TEST_F(AlusvormTest, CreationRunsBeforeTheFirstShowWithTheDescendantsSize) {
    // 500x400 is under the threshold, so no minimum is set on the first show.
    struct Vaike : TfmAlusvorm {
        Vaike() { resize(500, 400); }
    } small;
    small.show();
    EXPECT_EQ(small.minimumWidth(), 0);
    EXPECT_EQ(small.minimumHeight(), 0);

    struct Lai : TfmAlusvorm {
        Lai() { resize(700, 300); }
    } wide;
    // Before show() the rule has not run yet, even for a wide form.
    EXPECT_EQ(wide.minimumWidth(), 0);
    wide.show();
    const QMargins frame = wide.windowHandle()->frameMargins();
    // 700 wide gets a whole-window minimum of 620; its 300 height gets no minimum height.
    EXPECT_EQ(wide.minimumWidth() + frame.left() + frame.right(), 620);
    EXPECT_EQ(wide.minimumHeight(), 0);
}

TEST_F(AlusvormTest, DeactivationIsStamped) {
    TfmAlusvorm form;
    form.show();
    QCoreApplication::processEvents();
    // Showing, painting and becoming active are no deactivation.
    ASSERT_TRUE(form.isActiveWindow());
    EXPECT_FALSE(form.LastDeactivateTime().isValid());
    // Taken after the form became active, so any stamp at or after it must come from the
    // deactivation.
    const QDateTime before = QDateTime::currentDateTime();
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_FALSE(form.isActiveWindow());
    EXPECT_GE(form.LastDeactivateTime(), before);
}

TEST_F(AlusvormTest, ClosedFormIsHiddenUnlessFreeOnClose) {
    QPointer<TfmAlusvorm> kept = new TfmAlusvorm;
    kept->show();
    kept->acSule()->trigger();
    flushDeletes();
    // Without free-on-close the form survives closing, only hidden, and is deleted here by hand.
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(kept->isVisible());
    delete kept;

    QPointer<TfmAlusvorm> freed;
    (new TfmAlusvorm)->FreeAndNilOnClose(freed);
    ASSERT_FALSE(freed.isNull());
    EXPECT_TRUE(freed->VabastaSulgemisel);
    freed->show();
    freed->acSule()->trigger();
    flushDeletes();
    EXPECT_TRUE(freed.isNull());
}

TEST_F(AlusvormTest, ReferenceThatDiesBeforeTheForm) {
    QPointer<TfmAlusvorm> survivor = new TfmAlusvorm;
    {
        QPointer<TfmAlusvorm> shortLived;
        survivor->FreeAndNilOnClose(shortLived);
    }
    survivor->show();
    survivor->close();
    // The bound QPointer went out of scope first, yet the form must still free itself on close.
    flushDeletes();  // nothing may write into the dead reference
    EXPECT_TRUE(survivor.isNull());
}

TEST_F(AlusvormTest, ModalActionsAndResults) {
    // Cleared at both ends, so no main form leaks into or out of this test.
    TfmAlusvorm::SetMainForm(nullptr);
    TfmAlusvorm main;
    TfmAlusvorm::SetMainForm(&main);
    main.show();
    main.SetVisibleFormActions();
    EXPECT_TRUE(main.acMainValju()->isVisible());
    EXPECT_TRUE(main.acSule()->isVisible());
    EXPECT_FALSE(main.acModalOK()->isVisible());
    EXPECT_FALSE(main.acModalTyhista()->isVisible());

    const struct {
        // A pointer to the accessor of the action to fire, and the result exec() must return for
        // it.
        QAction* (TfmAlusvorm::*action)() const;
        int result;
    } cases[] = {
        {&TfmAlusvorm::acModalOK, TfmAlusvorm::mrOK},
        {&TfmAlusvorm::acModalTyhista, TfmAlusvorm::mrCancel},
    };
    for (const auto& c : cases) {
        TfmAlusvorm dialog;
        bool checked = false;
        // With &dialog as context the lambda runs inside exec's own event loop.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.SetVisibleFormActions();
            EXPECT_TRUE(dialog.acModalOK()->isVisible());
            EXPECT_TRUE(dialog.acModalTyhista()->isVisible());
            EXPECT_FALSE(dialog.acSule()->isVisible());
            EXPECT_FALSE(dialog.acMainValju()->isVisible());
            checked = true;
            (dialog.*c.action)()->trigger();
        });
        EXPECT_EQ(dialog.exec(), c.result);
        EXPECT_TRUE(checked);
    }

    TfmAlusvorm onTop(nullptr);
    onTop.setWindowFlag(Qt::WindowStaysOnTopHint);
    // A stay-on-top form hides its close action even though it is neither main nor modal.
    onTop.SetVisibleFormActions();
    EXPECT_FALSE(onTop.acSule()->isVisible());
    TfmAlusvorm::SetMainForm(nullptr);
}

TEST_F(AlusvormTest, ModalFreeOnCloseDeletesAfterExec) {
    QPointer<TfmAlusvorm> dialog;
    (new TfmAlusvorm)->FreeAndNilOnClose(dialog);
    QTimer::singleShot(0, dialog, [&] { dialog->acModalOK()->trigger(); });
    // exec() returns the result first; the deletion is deferred and seen only after flushDeletes.
    EXPECT_EQ(dialog->exec(), TfmAlusvorm::mrOK);
    flushDeletes();
    EXPECT_TRUE(dialog.isNull());
}

// Closing a form whose close handler minimises it: the window stays, minimised,
// and a modal one ends with the result.
TEST_F(AlusvormTest, CloseHandlerMayMinimise) {
    struct Pienenee : TfmAlusvorm {
        void FormClose(TCloseAction& Action) override { Action = TCloseAction::caMinimize; }
    } form;
    form.show();
    // done() still sets the result, but the handler leaves the window visible and minimised.
    form.done(TfmAlusvorm::mrOK);
    EXPECT_TRUE(form.isMinimized());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), TfmAlusvorm::mrOK);
}

// The modal results read as Qt's: OK is an accepted dialog.
TEST_F(AlusvormTest, OkIsQtsAccepted) {
    // mrOK equals QDialog::Accepted, so exec() results can be compared with either.
    EXPECT_EQ(TfmAlusvorm::mrOK, int(QDialog::Accepted));
    EXPECT_NE(TfmAlusvorm::mrCancel, TfmAlusvorm::mrOK);
}

TEST_F(AlusvormTest, CloseHandlerMayRefuse) {
    struct Keeldub : TfmAlusvorm {
        // caNone refuses the close, so the form stays shown.
        void FormClose(TCloseAction& Action) override { Action = TCloseAction::caNone; }
    } form;
    form.show();
    form.close();
    EXPECT_TRUE(form.isVisible());
}

TEST_F(AlusvormTest, EnterOnAListActsAsDoubleClick) {
    TfmAlusvorm form;
    QListWidget list(&form);
    list.addItems({"a", "b"});
    list.setCurrentRow(1);
    form.WireGridKeyUp(&list);
    int opened = -1;
    int calls = 0;
    QObject::connect(&list, &QAbstractItemView::doubleClicked, [&](const QModelIndex& i) {
        opened = i.row();
        ++calls;
    });
    // Only key releases are sent; Space is ignored, while Return and Enter give two double-clicks
    // on row 1.
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_Return), int(Qt::Key_Enter)}) {
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&list, &release);
    }
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(opened, 1);

    // Without a handler, or from a control that is not a list: nothing.
    QListWidget bare;
    bare.addItem("x");
    bare.setCurrentRow(0);
    // A variable, as GridKeyUp takes the key by non-const reference.
    int enter = Qt::Key_Return;
    // An unwired list, a null control and the form itself are all ignored, so the count stays 2.
    form.GridKeyUp(&bare, enter, Qt::NoModifier);
    form.GridKeyUp(nullptr, enter, Qt::NoModifier);
    form.GridKeyUp(&form, enter, Qt::NoModifier);
    EXPECT_EQ(calls, 2);
}

TEST_F(AlusvormTest, BlankTextStoresNull) {
    const struct {
        QString text;
        QVariant stored;
    } cases[] = {
        {"   ", QVariant()},
        {"", QVariant()},
        {"\t\r\n ", QVariant()},
        {" sõna ", QVariant(QStringLiteral(" sõna "))},
        {"0", QVariant(QStringLiteral("0"))},
    };
    for (const auto& c : cases) {
        // Starts with "vana", so an overwrite with null is visible.
        QVariant field(QStringLiteral("vana"));
        TfmAlusvorm::TyhiStringNullSetText(field, c.text);
        EXPECT_EQ(field.isNull(), c.stored.isNull()) << c.text.toStdString();
        EXPECT_EQ(field, c.stored) << c.text.toStdString();
    }
}

}  // namespace

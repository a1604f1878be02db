// File drops on the lists, through the real OLE drop targets: what is accepted, the effect shown to
// the drag source, and the dropped text that reaches the logic.

#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "ui/pool_files.h"
#include "ui/win32/drop_target_win.h"
#include "win32/window_fixture.h"

namespace tessivar::testing {
namespace {

using namespace ui::win32;

// Checks dropping at two levels: first a DropTarget alone, over a receiver that records the text
// it is handed, then the targets of the real window, judged by its labels and lists. Effects are
// tested from a table both through dropEffectFor and through the target's own drag calls. Whole
// drops go through dragAndDrop with made-up drag data. In the first fixture OLE has to be
// initialised before the target exists, and the target must be released before OLE is shut down.
struct EffectCase {
    DWORD keys;
    DWORD allowed;
    DWORD effect;
};

// With no key held, the first effect the source allows is taken, in the order copy, move, link.
// Shift asks for a move and Ctrl for a copy; if the source forbids that one, the result is none,
// with no fallback to another. Both keys together always give none, even where copying is allowed.
const EffectCase kEffects[] = {
    {0, kAllEffects, DROPEFFECT_COPY},
    {0, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_MOVE},
    {0, DROPEFFECT_LINK, DROPEFFECT_LINK},
    {0, DROPEFFECT_NONE, DROPEFFECT_NONE},
    {MK_SHIFT, kAllEffects, DROPEFFECT_MOVE},
    {MK_SHIFT, DROPEFFECT_COPY | DROPEFFECT_LINK, DROPEFFECT_NONE},
    {MK_CONTROL, kAllEffects, DROPEFFECT_COPY},
    {MK_CONTROL, DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_NONE},
    {MK_CONTROL | MK_SHIFT, kAllEffects, DROPEFFECT_NONE},
    {MK_CONTROL | MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE},
};

// A drop target of its own over a receiver that records what it is handed.
class DropTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
        receiver.filesDropped = [this](const std::string& t) { dropped.push_back(t); };
        // The new target starts with one reference, which the fixture owns and gives up in
        // TearDown.
        target = new DropTarget(receiver, GetDesktopWindow());
    }
    void TearDown() override {
        // A count of 0 shows that nothing in the test left a reference behind; a leak would
        // surface here.
        EXPECT_EQ(target->Release(), 0u);
        OleUninitialize();
    }
    ui::DropReceiver receiver;
    std::vector<std::string> dropped;
    DropTarget* target = nullptr;
};

TEST_F(DropTargetTest, EffectFollowsTheKeysAndWhatTheSourceAllows) {
    Releaser<DraggedData> files{DraggedData::files({L"C:\\pools\\a.xml"})};
    Releaser<DraggedData> text{DraggedData::textOnly()};
    for (const EffectCase& c : kEffects) {
        SCOPED_TRACE(::testing::Message() << "keys " << c.keys << ", allowed " << c.allowed);
        EXPECT_EQ(dropEffectFor(c.keys, c.allowed), c.effect);

        // The effect goes in as what the source allows and comes back as the one chosen, so it has
        // to be set again before each call.
        DWORD effect = c.allowed;
        // The left button is held throughout a real drag, so its bit is added to show that it does
        // not disturb the choice made from Ctrl and Shift.
        EXPECT_EQ(target->DragEnter(files.object, c.keys | MK_LBUTTON, POINTL{5, 5}, &effect), S_OK);
        EXPECT_EQ(effect, c.effect);
        effect = c.allowed;
        // DragOver receives no data object, so the target must remember from DragEnter whether
        // files are being dragged.
        EXPECT_EQ(target->DragOver(c.keys | MK_LBUTTON, POINTL{6, 6}, &effect), S_OK);
        EXPECT_EQ(effect, c.effect);
        EXPECT_EQ(target->DragLeave(), S_OK);

        // Dragged text is never accepted, whatever the keys.
        effect = c.allowed;
        target->DragEnter(text.object, c.keys | MK_LBUTTON, POINTL{5, 5}, &effect);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
        effect = c.allowed;
        target->DragOver(c.keys | MK_LBUTTON, POINTL{6, 6}, &effect);
        EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
        target->DragLeave();
    }
    // Entering, hovering and leaving must hand over nothing; only a drop does.
    EXPECT_TRUE(dropped.empty());
}

// A single path is handed over bare, while several each end in CR LF, the last included. Folders
// and files of other types are passed on as well, so refusing them is left to the receiver.
struct DroppedCase {
    std::vector<std::wstring> paths;
    std::string text;
};

TEST_F(DropTargetTest, ADropHandsOverThePathsAsUtf8AndReportsNoEffect) {
    const DroppedCase cases[] = {
        {{L"C:\\pools\\a.xml"}, "C:\\pools\\a.xml"},
        {{L"D:\\数据\\状态池.XML"}, "D:\\\xE6\x95\xB0\xE6\x8D\xAE\\\xE7\x8A\xB6\xE6\x80\x81\xE6\xB1\xA0.XML"},
        {{L"C:\\a.xml", L"C:\\b.xml"}, "C:\\a.xml\r\nC:\\b.xml\r\n"},
        {{L"C:\\x.xml", L"C:\\folder", L"C:\\y.txt"}, "C:\\x.xml\r\nC:\\folder\r\nC:\\y.txt\r\n"},
    };
    for (const DroppedCase& c : cases) {
        SCOPED_TRACE(c.text);
        dropped.clear();
        Releaser<DraggedData> data{DraggedData::files(c.paths)};
        // A drag source that is told of a move may delete its originals, so the target answers
        // DROPEFFECT_NONE even though it took the paths.
        EXPECT_EQ(dragAndDrop(target, data.object), static_cast<DWORD>(DROPEFFECT_NONE));
        // Several files still make one event.
        ASSERT_EQ(dropped.size(), 1u);
        EXPECT_EQ(dropped[0], c.text);
        EXPECT_EQ(data.object->references, 1) << "the target keeps no reference to the data";
    }
}

TEST_F(DropTargetTest, NoEventWhenTheDropHasNoEffectOrNoFiles) {
    Releaser<DraggedData> files{DraggedData::files({L"C:\\a.xml"})};
    EXPECT_EQ(dragAndDrop(target, files.object, MK_CONTROL | MK_SHIFT), static_cast<DWORD>(DROPEFFECT_NONE));
    // Shift asks for a move, but this source allows only copying, so the drop has no effect and
    // raises no event.
    EXPECT_EQ(dragAndDrop(target, files.object, MK_SHIFT, DROPEFFECT_COPY), static_cast<DWORD>(DROPEFFECT_NONE));
    Releaser<DraggedData> text{DraggedData::textOnly()};
    EXPECT_EQ(dragAndDrop(target, text.object), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_TRUE(dropped.empty());
    // Shift with a source that allows moving: accepted, and still reported to the source as no move.
    EXPECT_EQ(dragAndDrop(target, files.object, MK_SHIFT), static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(dropped.size(), 1u);
}

TEST_F(DropTargetTest, AHandlerThatThrowsDoesNotUnwindIntoTheShell) {
    // A C++ exception must not cross a COM call, as the caller, the shell during a real drag, is
    // not prepared for it.
    receiver.filesDropped = [](const std::string&) { throw std::runtime_error("handler failed"); };
    Releaser<DraggedData> files{DraggedData::files({L"C:\\a.xml"})};
    // Starts from another value, so the check below cannot pass unless the call really returned.
    DWORD effect = kAllEffects;
    EXPECT_NO_THROW(effect = dragAndDrop(target, files.object));
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
}

TEST_F(DropTargetTest, ADetachedTargetRaisesNothing) {
    // After detaching, the target can still be called but no longer reaches the receiver. This
    // matters because COM references may keep a target alive longer than the window it served.
    target->detach();
    Releaser<DraggedData> files{DraggedData::files({L"C:\\a.xml"})};
    dragAndDrop(target, files.object);
    EXPECT_TRUE(dropped.empty());
}

TEST_F(DropTargetTest, ReferenceCountsAndInterfaces) {
    EXPECT_EQ(target->AddRef(), 2u);
    IUnknown* unknown = nullptr;
    ASSERT_EQ(target->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(target));
    // QueryInterface added a third reference, so giving it back returns 2.
    EXPECT_EQ(unknown->Release(), 2u);
    IDropTarget* asTarget = nullptr;
    ASSERT_EQ(target->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(&asTarget)), S_OK);
    EXPECT_EQ(asTarget->Release(), 2u);
    // Starts non-null to prove that a refused interface clears the pointer, as COM requires.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(target->QueryInterface(IID_IDataObject, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(target->QueryInterface(IID_IDropTarget, nullptr), E_POINTER);
    // Undoes the AddRef at the top, leaving the single reference that TearDown expects to be the
    // last.
    EXPECT_EQ(target->Release(), 1u);
}

// Drops on the real window's lists, into the logic and back onto the screen.
class WindowDropTest : public WindowTest {
protected:
    void drop(ui::Side side, const std::vector<std::wstring>& paths, DWORD keys = 0) {
        Releaser<DraggedData> data{DraggedData::files(paths)};
        IDropTarget* target = window->dropTarget(side);
        // An ASSERT in a helper leaves only the helper, so the test itself goes on after a failure
        // here.
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(dragAndDrop(target, data.object, keys), static_cast<DWORD>(DROPEFFECT_NONE));
    }
    // Returns the path in UTF-16, the form in which both the dragged data and the labels hold it.
    std::wstring file(const std::string& utf8Name, const std::string& bytes) {
        std::string path = dir.file(utf8Name);
        writeBytes(path, bytes);
        return wide(path);
    }
    TempDir dir;
};

TEST_F(WindowDropTest, APoolFileDroppedOnTheTargetListIsListedAndNamed) {
    std::wstring path = file("\xE7\x9B\xAE\xE6\xA0\x87.xml",  // 目标.xml
                             tdxFile({tdxPool("11", kName自选, {"000001"}), tdxPool("12", kName短线, {})}));
    drop(ui::Side::Target, {path});
    EXPECT_EQ(text(kId标签11), path);
    EXPECT_EQ(text(kId标签2), L"目标文件OK");
    HWND list = control(kId列表框目标);
    // The second pool has no stocks and must be listed all the same.
    ASSERT_EQ(SendMessageW(list, LB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(listLine(list, 0), L"ID：11\t状态池 自选");
    EXPECT_EQ(listLine(list, 1), L"ID：12\t状态池 短线");
    EXPECT_EQ(tables.target.size(), 2u);
    // The other side is untouched.
    EXPECT_EQ(SendMessageW(control(kId列表框来源), LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(text(kId标签10), L"来源文件");
}

TEST_F(WindowDropTest, WrongNamesAndSeveralFilesAreRefused) {
    // The upper-case extension is deliberate: it must be accepted like .xml.
    std::wstring good = file("a.XML", dzhFile({dzhPool("1", kName观察, {"SH600000"})}));
    // The layout has to be chosen before the drop, since this file is not in the 通达信 format the
    // other tests here use.
    SendMessageW(control(kId组合框1), CB_SETCURSEL, 1, 0);  // 大智慧
    drop(ui::Side::Source, {good});
    ASSERT_EQ(text(kId标签2), L"来源文件OK");
    ASSERT_EQ(SendMessageW(control(kId列表框来源), LB_GETCOUNT, 0, 0), 1);

    // The second case is the valid file given twice: the text then holds two lines, which is
    // refused although either path alone would be accepted.
    const std::vector<std::vector<std::wstring>> refused{
        {file("a.doc", "text")},
        {good, good},
    };
    for (const auto& paths : refused) {
        // Blanks the label so that a message left by an earlier drop cannot satisfy the check.
        SetWindowTextW(control(kId标签2), L"");
        drop(ui::Side::Source, paths);
        EXPECT_EQ(text(kId标签2), L"来源文件不正确");
        // A refused drop leaves the earlier file's name and its one listed pool in place.
        EXPECT_EQ(text(kId标签10), good);
        EXPECT_EQ(SendMessageW(control(kId列表框来源), LB_GETCOUNT, 0, 0), 1);
    }
}

TEST_F(WindowDropTest, ADropWithCtrlAndShiftDoesNothing) {
    std::wstring path = file("a.xml", tdxFile({tdxPool("11", kName自选, {"000001"})}));
    drop(ui::Side::Source, {path}, MK_CONTROL | MK_SHIFT);
    // The labels still hold their initial captions, so the drop did not even cause a refusal
    // message.
    EXPECT_EQ(text(kId标签2), L"消息");
    EXPECT_EQ(text(kId标签10), L"来源文件");
    EXPECT_EQ(SendMessageW(control(kId列表框来源), LB_GETCOUNT, 0, 0), 0);
}

TEST_F(WindowDropTest, ClosingTheWindowRevokesTheDropTargets) {
    // The handle is taken while the window exists, as the control could not be looked up after
    // closing.
    HWND list = control(kId列表框来源);
    window->controls().closeWindow();
    EXPECT_EQ(window->dropTarget(ui::Side::Source), nullptr);
    EXPECT_EQ(window->dropTarget(ui::Side::Target), nullptr);
    EXPECT_FALSE(IsWindow(list));
}

}  // namespace
}  // namespace tessivar::testing

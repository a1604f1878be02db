#pragma once
// One list's drop receiver on OLE drag and drop: takes file lists (CF_HDROP) only, and turns a drop
// into the receiver's files-dropped event.

#include <windows.h>

#include <ole2.h>
#include <shellapi.h>

#include <string>

#include "ui/controls.h"

struct IDropTargetHelper;

namespace tessivar::ui::win32 {

// The effect a drop would have for the keys held (MK_SHIFT, MK_CONTROL) and the effects the source
// allows.
DWORD dropEffectFor(DWORD keyState, DWORD allowedEffects);

// The paths of a CF_HDROP as UTF-8: one path alone, several each followed by CR LF.
std::string droppedText(HDROP drop);

class DropTarget final : public IDropTarget {
public:
    // Starts with one reference, the creator's. window is the list the target serves.
    DropTarget(DropReceiver& receiver, HWND window);
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    // Stops raising events; for an owner that goes away while the shell may still hold a reference.
    void detach() { receiver_ = nullptr; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keyState, POINTL point, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) override;

private:
    ~DropTarget();

    LONG references_ = 1;
    DropReceiver* receiver_;
    HWND window_;
    IDropTargetHelper* dragImages_ = nullptr;  // the shell's drag images; absent on some systems
    bool offersFiles_ = false;                 // the answer of the data over the list now
};

}  // namespace tessivar::ui::win32

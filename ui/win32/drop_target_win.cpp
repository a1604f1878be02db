/*
 * Receives file drags over one window and hands the dropped paths to the receiver as one UTF-8
 * text. DragEnter asks the data object once whether it carries a file list, and DragOver reuses
 * that answer until DragLeave or Drop clears it. Drop asks again, copies the paths out, and only
 * then calls the handler. Lifetime follows the COM reference count, which Drop raises around the
 * handler call.
 */
#include "ui/win32/drop_target_win.h"

#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "platform/text.h"

namespace tessivar::ui::win32 {

namespace {

FORMATETC fileListFormat() {
    return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool offersFileList(IDataObject* data) {
    if (!data) {
        return false;
    }
    FORMATETC format = fileListFormat();
    return data->QueryGetData(&format) == S_OK;
}

}  // namespace

// Held keys name one effect and get it or nothing: Ctrl over a source allowing only a move yields
// DROPEFFECT_NONE, not a move. With no key, the first allowed of copy, move and link wins, so a
// source allowing move and link gives move.
DWORD dropEffectFor(DWORD keyState, DWORD allowedEffects) {
    bool shift = (keyState & MK_SHIFT) != 0;
    bool control = (keyState & MK_CONTROL) != 0;
    if (shift && control) {
        return DROPEFFECT_NONE;
    }
    if (shift) {
        return (allowedEffects & DROPEFFECT_MOVE) ? DROPEFFECT_MOVE : DROPEFFECT_NONE;
    }
    if (control) {
        return (allowedEffects & DROPEFFECT_COPY) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    for (DWORD effect : {DROPEFFECT_COPY, DROPEFFECT_MOVE, DROPEFFECT_LINK}) {
        if (allowedEffects & effect) {
            return effect;
        }
    }
    return DROPEFFECT_NONE;
}

std::string droppedText(HDROP drop) {
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    std::string text;
    for (UINT i = 0; i < count; ++i) {
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        // The reported length leaves out the terminator, which the call still writes: a path of 10
        // characters needs a buffer of 11, and copied is again 10.
        std::vector<wchar_t> path(length + 1, L'\0');
        UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
        text += wideToUtf8(std::wstring_view(path.data(), copied));
        if (count > 1) {
            text += "\r\n";
        }
    }
    return text;
}

// The helper is a COM object, so COM must be initialised on this thread for it to be created.
DropTarget::DropTarget(DropReceiver& receiver, HWND window) : receiver_(&receiver), window_(window) {
    // Keeps the dragged image following the cursor over the list; the drop works without it.
    if (FAILED(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper,
                                reinterpret_cast<void**>(&dragImages_)))) {
        dragImages_ = nullptr;
    }
}

// Private, so the object can end only through Release, never by an owner's delete or on the stack.
DropTarget::~DropTarget() {
    if (dragImages_) {
        dragImages_->Release();
    }
}

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID riid, void** object) {
    if (!object) {
        return E_POINTER;
    }
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE DropTarget::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

ULONG STDMETHODCALLTYPE DropTarget::Release() {
    // The count is kept in a local because no member may be read once the object has deleted
    // itself.
    LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
        delete this;
    }
    return static_cast<ULONG>(left);
}

HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    if (!effect) {
        return E_INVALIDARG;
    }
    // Remembered because DragOver is given no data object. On entry *effect holds what the source
    // allows; on return, what a drop would do.
    offersFiles_ = offersFileList(data);
    *effect = offersFiles_ ? dropEffectFor(keyState, *effect) : DROPEFFECT_NONE;
    if (dragImages_) {
        POINT p{point.x, point.y};
        dragImages_->DragEnter(window_, data, &p, *effect);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD keyState, POINTL point, DWORD* effect) {
    if (!effect) {
        return E_INVALIDARG;
    }
    *effect = offersFiles_ ? dropEffectFor(keyState, *effect) : DROPEFFECT_NONE;
    if (dragImages_) {
        POINT p{point.x, point.y};
        dragImages_->DragOver(&p, *effect);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
    offersFiles_ = false;
    if (dragImages_) {
        dragImages_->DragLeave();
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD keyState, POINTL point, DWORD* effect) {
    if (!effect) {
        return E_INVALIDARG;
    }
    // Saved first, since the same variable carries the answer back and is overwritten next.
    DWORD allowed = *effect;
    // The files stay where they are whatever the handler does: the source must never delete them
    // as after a move.
    *effect = DROPEFFECT_NONE;
    offersFiles_ = false;
    // The helper is told before any early return, so the drag image is ended for a refused drop
    // too. A drop is not followed by DragLeave, which is why offersFiles_ is cleared here as well.
    if (dragImages_) {
        POINT p{point.x, point.y};
        dragImages_->Drop(data, &p, DROPEFFECT_NONE);
    }
    if (!offersFileList(data) || dropEffectFor(keyState, allowed) == DROPEFFECT_NONE) {
        return S_OK;
    }

    AddRef();  // the handler may close the window, which revokes this target
    HRESULT result = S_OK;
    try {
        std::string text;
        FORMATETC format = fileListFormat();
        STGMEDIUM medium{};
        if (data->GetData(&format, &medium) == S_OK) {
            // Frees the medium when the enclosing block ends, even if droppedText throws.
            struct Releaser {
                STGMEDIUM& medium;
                ~Releaser() { ReleaseStgMedium(&medium); }
            } releaser{medium};
            if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
                text = droppedText(static_cast<HDROP>(medium.hGlobal));
            }
        }
        // The paths are copied out and the medium is released before the handler runs.
        if (!text.empty() && receiver_ && receiver_->filesDropped) {
            receiver_->filesDropped(text);
        }
    } catch (...) {
        // Nothing may unwind into the shell's drag loop.
        result = E_UNEXPECTED;
    }
    // May be the last reference, so only the local result is used afterwards.
    Release();
    return result;
}

}  // namespace tessivar::ui::win32

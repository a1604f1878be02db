// The resources of tessivar.exe: a manifest that Windows takes, the icon and the version. The window
// tests are linked with the same resources, so they run under the same manifest.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/text.h"
#include "win32/tool_path.h"

namespace tessivar::testing {
namespace {

// The resources of the exe, read as data.
class ToolResources : public ::testing::Test {
protected:
    // If loading fails, the test body is skipped but TearDown still runs, which is why it checks
    // the handle before freeing it.
    void SetUp() override {
        module =
            LoadLibraryExW(toolExePath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override {
        if (module) {
            FreeLibrary(module);
        }
    }
    // Returns a view straight into the mapped file, without a copy: it is valid until TearDown
    // frees the module and is not null-terminated. A resource that is not found gives an empty
    // view.
    std::string_view resource(const wchar_t* type, const wchar_t* name) const {
        HRSRC found = FindResourceW(module, name, type);
        if (!found) {
            return {};
        }
        HGLOBAL loaded = LoadResource(module, found);
        return {static_cast<const char*>(LockResource(loaded)), SizeofResource(module, found)};
    }
    // Owned by the fixture. It is mapped as data, so none of the program's code runs and the
    // handle serves for resource lookups.
    HMODULE module = nullptr;
};

TEST_F(ToolResources, ManifestDeclaresThemesDpiLongPathsAndTheSystems) {
    std::string_view manifest = resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    for (std::string_view wanted : {
             "Microsoft.Windows.Common-Controls", "version=\"6.0.0.0\"", "PerMonitorV2, PerMonitor", "true/pm",
             "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true",
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10 and 11
         }) {
        // A plain search of the bytes, so spacing and quoting in the manifest count: without the
        // space after the comma, the DPI entry would not be found.
        EXPECT_NE(manifest.find(wanted), std::string_view::npos) << wanted;
    }
}

TEST_F(ToolResources, TheManifestIsTakenAndMakesTheProcessPerMonitorAware) {
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    // The context structure keeps just a pointer to the path, so the string needs a name that
    // outlives the call.
    std::wstring exe = toolExePath();
    context.lpSource = exe.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    // Windows parses the manifest here, so a malformed one that still contains the wanted texts
    // fails at this point.
    HANDLE handle = CreateActCtxW(&context);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << GetLastError();
    ReleaseActCtx(handle);

    // This process runs under the same manifest: where the system can tell, it is per-monitor aware.
    using GetContext = HANDLE(WINAPI*)();
    using GetAwareness = int(WINAPI*)(HANDLE);
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    auto getContext =
        reinterpret_cast<GetContext>(reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
    auto getAwareness = reinterpret_cast<GetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
    // Both functions are looked up at run time because older systems lack them; there the
    // awareness check is left out.
    if (getContext && getAwareness) {
        // Both versions of per-monitor awareness report 2, so this does not tell them apart.
        EXPECT_EQ(getAwareness(getContext()), 2);  // DPI_AWARENESS_PER_MONITOR_AWARE
    }
}

TEST_F(ToolResources, IconComesInEverySizeFrom16To256) {
    for (int size : {16, 24, 32, 48, 64, 256}) {
        auto icon = static_cast<HICON>(LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        // GetIconInfo creates copies of the colour and mask bitmaps that the caller must delete,
        // apart from the icon itself.
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        // A monochrome icon has no colour bitmap and its mask is twice as high, holding two
        // images. The width is right in either case.
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        if (info.hbmColor) {
            DeleteObject(info.hbmColor);
        }
        if (info.hbmMask) {
            DeleteObject(info.hbmMask);
        }
        // The icon was loaded without LR_SHARED, so it belongs to the test.
        DestroyIcon(icon);
    }
}

// The version block holds its texts as UTF-16: name, then value.
std::wstring versionText(std::string_view block, std::wstring_view name) {
    // The block's size is in bytes and is halved to count UTF-16 units.
    std::wstring_view all(reinterpret_cast<const wchar_t*>(block.data()), block.size() / sizeof(wchar_t));
    std::size_t at = all.find(name);
    if (at == std::wstring_view::npos) {
        return {};
    }
    at += name.size();
    // Skips the name's terminator and the padding that aligns the value to 32 bits. For
    // ProductName, a 6-byte header and 12 units make 30 bytes, so one unit of padding follows and
    // two zeros are skipped before Tessivar.
    while (at < all.size() && all[at] == L'\0') {
        ++at;
    }
    std::size_t end = all.find(L'\0', at);
    return std::wstring(all.substr(at, end == std::wstring_view::npos ? std::wstring_view::npos : end - at));
}

TEST_F(ToolResources, VersionNamesTheProductWithTheProjectVersion) {
    std::string_view block = resource(RT_VERSION, MAKEINTRESOURCEW(1));
    ASSERT_FALSE(block.empty());
    std::wstring version = versionText(block, L"ProductVersion");
    EXPECT_EQ(version, utf8ToWide(TESSIVAR_PROJECT_VERSION));
    EXPECT_EQ(versionText(block, L"FileVersion"), version);
    EXPECT_EQ(versionText(block, L"ProductName"), L"Tessivar");
    // A missing entry also comes back empty, so this asks for both the name and a value.
    EXPECT_NE(versionText(block, L"FileDescription"), L"");
    EXPECT_NE(versionText(block, L"LegalCopyright").find(L"Copyright"), std::wstring::npos);
    EXPECT_EQ(versionText(block, L"OriginalFilename"), L"tessivar.exe");
}

}  // namespace
}  // namespace tessivar::testing

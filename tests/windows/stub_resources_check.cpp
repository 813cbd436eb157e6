// What Windows itself reads of a stub whose resources were rewritten: the
// loader maps it as an image, LoadImage finds icon 101 at each size, the
// version API gives the fixed versions, the translation and the strings,
// and the manifest is there. One line per fact, in UTF-8, for a script to
// compare; status 1 when a call fails. Built by the windows preset; the
// end-to-end suite runs it under Wine on an updater file made with --icon.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const wchar_t* text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &utf8[0], size, nullptr, nullptr);
  return utf8;
}

int Failed(const char* what) {
  std::printf("failed: %s (error %lu)\n", what, GetLastError());
  return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return Failed("usage: stub_resources_check IMAGE");
  const wchar_t* path = argv[1];

  // Mapped as an executable image, without running it: the loader checks
  // the section table, the sizes and the relocations we moved.
  HMODULE image = LoadLibraryExW(path, nullptr, DONT_RESOLVE_DLL_REFERENCES);
  if (!image) return Failed("LoadLibraryExW as an image");
  std::printf("loads as an image\n");

  const int sizes[] = {16, 32, 48, 256};
  for (int size : sizes) {
    HICON icon = static_cast<HICON>(LoadImageW(image, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0));
    if (!icon) return Failed("LoadImageW icon 101");
    ICONINFO info;
    BITMAP bitmap;
    if (!GetIconInfo(icon, &info) ||
        !GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap)) {
      return Failed("GetIconInfo");
    }
    // The middle pixel, blue, green, red: which image Windows took.
    std::string middle = "-";
    if (info.hbmColor) {
      BITMAPINFO want = {};
      want.bmiHeader.biSize = sizeof want.bmiHeader;
      want.bmiHeader.biWidth = bitmap.bmWidth;
      want.bmiHeader.biHeight = -bitmap.bmHeight;  // top down
      want.bmiHeader.biPlanes = 1;
      want.bmiHeader.biBitCount = 32;
      want.bmiHeader.biCompression = BI_RGB;
      std::vector<unsigned char> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight * 4);
      HDC screen = GetDC(nullptr);
      if (GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &want, DIB_RGB_COLORS)) {
        const unsigned char* p = &pixels[(static_cast<size_t>(bitmap.bmHeight / 2) * bitmap.bmWidth + bitmap.bmWidth / 2) * 4];
        char text[32];
        std::snprintf(text, sizeof text, "%u,%u,%u", p[0], p[1], p[2]);
        middle = text;
      }
      ReleaseDC(nullptr, screen);
    }
    std::printf("icon %d: %ldx%ld middle %s\n", size, bitmap.bmWidth, bitmap.bmHeight, middle.c_str());
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }

  HRSRC manifest =
      FindResourceExW(image, MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
  std::printf("manifest: %lu bytes\n", manifest ? SizeofResource(image, manifest) : 0ul);
  FreeLibrary(image);

  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return Failed("GetFileVersionInfoSizeW");
  std::vector<unsigned char> data(size);
  if (!GetFileVersionInfoW(path, 0, size, data.data())) return Failed("GetFileVersionInfoW");
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length))
    return Failed("VerQueryValueW \\");
  std::printf("file version: %lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xffff,
              fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xffff);
  std::printf("product version: %lu.%lu.%lu.%lu\n", fixed->dwProductVersionMS >> 16, fixed->dwProductVersionMS & 0xffff,
              fixed->dwProductVersionLS >> 16, fixed->dwProductVersionLS & 0xffff);
  WORD* translation = nullptr;
  if (!VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
      length < 4) {
    return Failed("VerQueryValueW Translation");
  }
  std::printf("translation: %04x %u\n", translation[0], translation[1]);
  const wchar_t* names[] = {L"ProductName",    L"CompanyName", L"FileDescription",
                            L"LegalCopyright", L"FileVersion", L"ProductVersion"};
  for (const wchar_t* name : names) {
    wchar_t query[64];
    swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translation[0], translation[1], name);
    wchar_t* value = nullptr;
    if (VerQueryValueW(data.data(), query, reinterpret_cast<void**>(&value), &length) && value) {
      std::printf("%s: %s\n", Utf8(name).c_str(), Utf8(value).c_str());
    }
  }
  return 0;
}

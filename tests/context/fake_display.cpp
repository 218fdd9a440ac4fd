/*
 * Plays DirectDraw and Direct3D in memory, with the display's state in one global that
 * InstallFakeDisplay resets. Control enters through the replaced DirectDrawCreate, whose object
 * hands out the DirectDraw2 interface, which in turn creates surfaces and palettes and hands out
 * Direct3D for devices and viewports. The interface methods call Enter first and return its
 * failure before changing the model. Exclusive mode must be set before a display mode or a primary
 * surface is accepted, and the primary takes its size and format from the mode current at that
 * moment.
 */
#include "fake_display.h"

#include <algorithm>
#include <cstdio>

#include "d3dcontext/platform.h"

namespace ctxfake {

FakeDisplay g_fakeDisplay;

namespace {

// Gives text such as 640x480x16. Three 32-bit numbers of up to ten digits, two separators and the
// terminator need 33 characters, so 64 are enough.
std::string ModeText(DWORD width, DWORD height, DWORD bits) {
  char text[64];
  std::snprintf(text, sizeof(text), "%lux%lux%lu", width, height, bits);
  return text;
}

HRESULT WINAPI FakeDirectDrawCreate(GUID* guid, IDirectDraw** out, IUnknown*) {
  // An injected failure returns before anything is allocated, so it leaves no object alive. The
  // guid affects only the journal text.
  HRESULT hr = FakeEnter(nullptr, "DirectDraw", "DirectDrawCreate", guid ? "guid" : "primary");
  if (FAILED(hr)) return hr;
  *out = new FakeDirectDraw();
  return DD_OK;
}

// Answers OK at once, so a test never waits for a user. The text is copied into a std::string and
// must not be null.
int WINAPI FakeMessageBoxA(HWND, LPCSTR text, LPCSTR, UINT) {
  ++g_fakeDisplay.messageBoxes;
  g_fakeDisplay.lastMessageBoxText = text;
  return IDOK;
}

int WINAPI FakeGetDeviceCaps(HDC dc, int index) {
  if (index == SIZEPALETTE) return g_fakeDisplay.screenPaletteSize;
  // The leading :: reaches the real GDI function; calling through g_platform would come back here.
  return ::GetDeviceCaps(dc, index);
}

UINT WINAPI FakeGetSystemPaletteEntries(HDC, UINT first, UINT count, PALETTEENTRY* entries) {
  // A negative size is raised to 0 before the cast, as -1 would otherwise become a huge unsigned
  // count.
  UINT size = static_cast<UINT>(std::max(g_fakeDisplay.screenPaletteSize, 0));
  UINT n = 0;
  // Stops at the end of the palette and returns the number written: with 256 colours, first 250
  // and count 10 give entries 250 to 255 and a result of 6.
  for (UINT i = first; i < first + count && i < size; ++i, ++n) entries[n] = FakeSystemColour(i);
  return n;
}

// The first size bit found decides, and other flags are ignored. Zero means that no size was
// given, which CreatePalette refuses.
DWORD PaletteSizeFromCaps(DWORD caps) {
  if (caps & DDPCAPS_1BIT) return 2;
  if (caps & DDPCAPS_2BIT) return 4;
  if (caps & DDPCAPS_4BIT) return 16;
  if (caps & DDPCAPS_8BIT) return 256;
  return 0;
}

}  // namespace

HRESULT FakeUnexpectedCall(const char* interfaceName, const char* method) {
  // The marked entry lets a test find a call that the model does not cover, even if the caller
  // ignores the error.
  FakeJournal::Record(nullptr, interfaceName, std::string("UNEXPECTED ") + method, "");
  return E_NOTIMPL;
}

void InstallFakeDisplay() {
  g_fakeDisplay = FakeDisplay();
  FakeResetAll();
  // The platform is reset before the hooks go in, so every entry not replaced below keeps its
  // normal function.
  ResetPlatform();
  g_platform.DirectDrawCreate = &FakeDirectDrawCreate;
  g_platform.MessageBoxA = &FakeMessageBoxA;
  g_platform.GetDeviceCaps = &FakeGetDeviceCaps;
  g_platform.GetSystemPaletteEntries = &FakeGetSystemPaletteEntries;
}

// The display's state and the journal are left alone, so they can still be read afterwards;
// planned failures are cleared so that they do not reach later calls.
void RemoveFakeDisplay() {
  ResetPlatform();
  FakeFailures::Reset();
}

PALETTEENTRY FakeSystemColour(DWORD i) {
  // Red equals the index, so each of the 256 entries is distinct and a misplaced one shows: entry
  // 10 is 10, 245, 5.
  return {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i / 2), 0};
}

// Depths up to 8 carry a palette flag, which CreateDevice later tests to demand a palette. Any
// depth not listed, 24 and 32 among them, gets masks of eight bits per colour.
DDPIXELFORMAT FakePixelFormat(DWORD bits) {
  DDPIXELFORMAT format = {};
  format.dwSize = sizeof(format);
  format.dwRGBBitCount = bits;
  switch (bits) {
    case 1:
      format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED1;
      break;
    case 2:
      format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED2;
      break;
    case 4:
      format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED4;
      break;
    case 8:
      format.dwFlags = DDPF_RGB | DDPF_PALETTEINDEXED8;
      break;
    case 16:
      format.dwFlags = DDPF_RGB;
      // Five bits of red, six of green and five of blue.
      format.dwRBitMask = 0xf800;
      format.dwGBitMask = 0x07e0;
      format.dwBBitMask = 0x001f;
      break;
    default:
      format.dwFlags = DDPF_RGB;
      format.dwRBitMask = 0xff0000;
      format.dwGBitMask = 0x00ff00;
      format.dwBBitMask = 0x0000ff;
      break;
  }
  return format;
}

// Palette -------------------------------------------------------------------

FakePalette::FakePalette(DWORD caps, const PALETTEENTRY* initial)
    : FakeCom("palette"), entries(initial, initial + PaletteSizeFromCaps(caps)) {}

HRESULT FakePalette::GetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* out) {
  HRESULT hr =
      Enter("GetEntries", "flags=" + std::to_string(flags) + " start=" + std::to_string(start) +
                              " count=" + std::to_string(count));
  if (FAILED(hr)) return hr;
  // A range may end exactly at the last entry: in a palette of 256, start 240 with count 16 passes
  // and count 17 is refused.
  if (out == nullptr || start + count > entries.size()) return DDERR_INVALIDPARAMS;
  std::copy(entries.begin() + start, entries.begin() + start + count, out);
  return DD_OK;
}

HRESULT FakePalette::SetEntries(DWORD flags, DWORD start, DWORD count, PALETTEENTRY* in) {
  HRESULT hr =
      Enter("SetEntries", "flags=" + std::to_string(flags) + " start=" + std::to_string(start) +
                              " count=" + std::to_string(count));
  if (FAILED(hr)) return hr;
  // Checked before copying, so a refused call changes no entry. Surfaces keep a pointer to the
  // palette, so an accepted change is seen through all of them.
  if (in == nullptr || start + count > entries.size()) return DDERR_INVALIDPARAMS;
  std::copy(in, in + count, entries.begin() + start);
  return DD_OK;
}

// Surfaces --------------------------------------------------------------------

FakeSurface::FakeSurface(const std::string& label, DWORD w, DWORD h, const DDPIXELFORMAT& f,
                         DWORD c)
    : FakeCom(label), width(w), height(h), caps(c), format(f) {}

// Gives up the references this surface owns. A back buffer that a caller also got from
// GetAttachedSurface outlives the primary until that reference is released.
FakeSurface::~FakeSurface() {
  if (backBuffer != nullptr) backBuffer->Drop();
  if (attached != nullptr) attached->Drop();
  if (palette != nullptr) palette->Drop();
}

HRESULT FakeSurface::GetSurfaceDesc(DDSURFACEDESC* desc) {
  HRESULT hr = Enter("GetSurfaceDesc");
  if (FAILED(hr)) return hr;
  // The caller must set dwSize beforehand. The structure is not cleared, so fields not written
  // below keep the caller's values.
  if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  desc->dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc->dwWidth = width;
  desc->dwHeight = height;
  desc->ddpfPixelFormat = format;
  desc->ddsCaps.dwCaps = caps;
  if (caps & DDSCAPS_ZBUFFER) desc->dwZBufferBitDepth = zBufferBits;
  return DD_OK;
}

HRESULT FakeSurface::GetAttachedSurface(DDSCAPS* wanted, IDirectDrawSurface** out) {
  HRESULT hr = Enter("GetAttachedSurface", "caps=" + FakeHex(wanted ? wanted->dwCaps : 0));
  if (FAILED(hr)) return hr;
  // Only the back buffer can be fetched this way; asking for an attached z-buffer gives
  // DDERR_NOTFOUND. The caller receives a reference of its own and must release it.
  if (wanted != nullptr && (wanted->dwCaps & DDSCAPS_BACKBUFFER) && backBuffer != nullptr) {
    backBuffer->AddRef();
    *out = backBuffer;
    return DD_OK;
  }
  return DDERR_NOTFOUND;
}

HRESULT FakeSurface::AddAttachedSurface(IDirectDrawSurface* surface) {
  HRESULT hr = Enter("AddAttachedSurface");
  if (FAILED(hr)) return hr;
  // There is a single slot, so a second surface, or the same one again, is refused until
  // DeleteAttachedSurface empties it.
  if (surface == nullptr || attached != nullptr) return DDERR_CANNOTATTACHSURFACE;
  attached = static_cast<FakeSurface*>(surface);
  attached->AddRef();
  return DD_OK;
}

HRESULT FakeSurface::DeleteAttachedSurface(DWORD flags, IDirectDrawSurface* surface) {
  HRESULT hr = Enter("DeleteAttachedSurface", "flags=" + std::to_string(flags));
  if (FAILED(hr)) return hr;
  // The null test matters when nothing is attached: null would then equal the empty slot and Drop
  // would be called on it.
  if (surface == nullptr || surface != attached) return DDERR_SURFACENOTATTACHED;
  attached->Drop();
  attached = nullptr;
  return DD_OK;
}

HRESULT FakeSurface::SetPalette(IDirectDrawPalette* newPalette) {
  HRESULT hr = Enter("SetPalette");
  if (FAILED(hr)) return hr;
  // The new reference is taken before the old one is dropped. If both are the same palette and
  // this surface holds its last reference, the other order would delete it before it is stored
  // again.
  if (newPalette != nullptr) newPalette->AddRef();
  if (palette != nullptr) palette->Drop();
  palette = static_cast<FakePalette*>(newPalette);
  return DD_OK;
}

HRESULT FakeSurface::Flip(IDirectDrawSurface* target, DWORD flags) {
  HRESULT hr = Enter("Flip", "flags=" + FakeHex(flags));
  if (FAILED(hr)) return hr;
  // A primary must be given its own back buffer explicitly; null does not match it. No pixels are
  // moved, so success shows only in the journal.
  if (target != backBuffer) return DDERR_INVALIDPARAMS;
  // Either surface being lost makes the whole flip fail.
  if (lost || (backBuffer != nullptr && backBuffer->lost)) return DDERR_SURFACELOST;
  return DD_OK;
}

HRESULT FakeSurface::IsLost() {
  HRESULT hr = Enter("IsLost");
  if (FAILED(hr)) return hr;
  return lost ? DDERR_SURFACELOST : DD_OK;
}

HRESULT FakeSurface::Restore() {
  HRESULT hr = Enter("Restore");
  if (FAILED(hr)) return hr;
  // Clears this surface's flag alone. If the back buffer is marked lost too, Flip keeps failing
  // until that one is restored as well.
  lost = false;
  return DD_OK;
}

// Direct3D ------------------------------------------------------------------

HRESULT FakeViewport::SetViewport2(D3DVIEWPORT2* newParams) {
  HRESULT hr = Enter("SetViewport2");
  if (FAILED(hr)) return hr;
  if (newParams == nullptr || newParams->dwSize != sizeof(D3DVIEWPORT2)) {
    return DDERR_INVALIDPARAMS;
  }
  // The parameters are copied, so the caller's structure need not outlive the call.
  params = *newParams;
  return D3D_OK;
}

FakeDevice::FakeDevice(const GUID& g, FakeSurface* t) : FakeCom("device"), guid(g), target(t) {
  target->AddRef();
}

// Viewports still attached are let go here, so DeleteViewport is not required for the counts to
// balance.
FakeDevice::~FakeDevice() {
  for (FakeViewport* v : viewports) v->Drop();
  target->Drop();
}

HRESULT FakeDevice::AddViewport(IDirect3DViewport2* viewport) {
  HRESULT hr = Enter("AddViewport");
  if (FAILED(hr)) return hr;
  auto* v = static_cast<FakeViewport*>(viewport);
  // Refusing duplicates keeps one list entry and one reference per viewport, which is what
  // DeleteViewport takes away.
  if (v == nullptr || std::find(viewports.begin(), viewports.end(), v) != viewports.end()) {
    return DDERR_INVALIDPARAMS;
  }
  v->AddRef();
  viewports.push_back(v);
  return D3D_OK;
}

HRESULT FakeDevice::DeleteViewport(IDirect3DViewport2* viewport) {
  HRESULT hr = Enter("DeleteViewport");
  if (FAILED(hr)) return hr;
  auto it = std::find(viewports.begin(), viewports.end(), static_cast<FakeViewport*>(viewport));
  if (it == viewports.end()) return DDERR_INVALIDPARAMS;
  // The current viewport is a borrowed pointer, so it is cleared before the drop below, which may
  // delete the object. The iterator stays usable because it refers to the list slot.
  if (current == *it) current = nullptr;
  (*it)->Drop();
  viewports.erase(it);
  return D3D_OK;
}

HRESULT FakeDevice::SetCurrentViewport(IDirect3DViewport2* viewport) {
  HRESULT hr = Enter("SetCurrentViewport");
  if (FAILED(hr)) return hr;
  auto it = std::find(viewports.begin(), viewports.end(), static_cast<FakeViewport*>(viewport));
  // A viewport must have been added to this device first; the list's reference is what keeps the
  // current one alive.
  if (it == viewports.end()) return DDERR_INVALIDPARAMS;
  current = *it;
  return D3D_OK;
}

HRESULT FakeDevice::EnumTextureFormats(LPD3DENUMTEXTUREFORMATSCALLBACK callback, void* context) {
  HRESULT hr = Enter("EnumTextureFormats");
  if (FAILED(hr)) return hr;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_PIXELFORMAT;
  desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
  // Offers a single 16-bit format. The description lives on the stack, so a callback has to copy
  // what it wants to keep, and its result is ignored since nothing follows.
  desc.ddpfPixelFormat = FakePixelFormat(16);
  if (callback != nullptr) callback(&desc, context);
  return D3D_OK;
}

HRESULT FakeDirect3D::CreateDevice(REFCLSID guid, IDirectDrawSurface* surface,
                                   IDirect3DDevice2** out) {
  HRESULT hr = Enter("CreateDevice");
  if (FAILED(hr)) return hr;
  auto* target = static_cast<FakeSurface*>(surface);
  // The render target must have been created with DDSCAPS_3DDEVICE, which CreateSurface passes on
  // to the primary and its back buffer. The guid itself is not checked.
  if (target == nullptr || !(target->caps & DDSCAPS_3DDEVICE)) return DDERR_INVALIDCAPS;
  // As on Wine: an indexed render target needs its palette first.
  if ((target->format.dwFlags & (DDPF_PALETTEINDEXED1 | DDPF_PALETTEINDEXED2 |
                                 DDPF_PALETTEINDEXED4 | DDPF_PALETTEINDEXED8)) &&
      target->palette == nullptr) {
    // Each surface has its own palette pointer, so in an 8-bit mode a palette set on the primary
    // does not satisfy this test for the back buffer.
    return DDERR_NOPALETTEATTACHED;
  }
  *out = new FakeDevice(guid, target);
  return D3D_OK;
}

HRESULT FakeDirect3D::CreateViewport(IDirect3DViewport2** out, IUnknown*) {
  HRESULT hr = Enter("CreateViewport");
  if (FAILED(hr)) return hr;
  *out = new FakeViewport();
  return D3D_OK;
}

// DirectDraw ----------------------------------------------------------------

HRESULT FakeDirectDraw::QueryInterface(REFIID iid, void** out) {
  *out = nullptr;
  HRESULT hr = Enter("QueryInterface", IsEqualGUID(iid, IID_IDirectDraw2) ? "IDirectDraw2" : "?");
  if (FAILED(hr)) return hr;
  // Clearing offerDirectDraw2 lets a test play a system without that interface. Each successful
  // query makes a new object with its own count and its own exclusive flag.
  if (!IsEqualGUID(iid, IID_IDirectDraw2) || !g_fakeDisplay.offerDirectDraw2) {
    return E_NOINTERFACE;
  }
  *out = static_cast<IDirectDraw2*>(new FakeDirectDraw2());
  return DD_OK;
}

HRESULT FakeDirectDraw2::QueryInterface(REFIID iid, void** out) {
  *out = nullptr;
  HRESULT hr = Enter("QueryInterface", IsEqualGUID(iid, IID_IDirect3D2) ? "IDirect3D2" : "?");
  if (FAILED(hr)) return hr;
  if (!IsEqualGUID(iid, IID_IDirect3D2)) return E_NOINTERFACE;
  *out = static_cast<IDirect3D2*>(new FakeDirect3D());
  return DD_OK;
}

HRESULT FakeDirectDraw2::SetCooperativeLevel(HWND window, DWORD flags) {
  HRESULT hr = Enter("SetCooperativeLevel", "flags=" + FakeHex(flags));
  if (FAILED(hr)) return hr;
  // The handle must belong to a real window, so tests need to create one.
  if (window == nullptr || !IsWindow(window)) return DDERR_INVALIDPARAMS;
  // The latest call decides: one without DDSCL_EXCLUSIVE gives exclusive mode up again.
  exclusive = (flags & DDSCL_EXCLUSIVE) != 0;
  return DD_OK;
}

HRESULT FakeDirectDraw2::SetDisplayMode(DWORD width, DWORD height, DWORD bits, DWORD refresh,
                                        DWORD flags) {
  HRESULT hr = Enter("SetDisplayMode", ModeText(width, height, bits) + " refresh=" +
                                           std::to_string(refresh) + " flags=" + FakeHex(flags));
  if (FAILED(hr)) return hr;
  // The display changes only after both tests pass, so a refused call leaves the earlier mode
  // showing.
  if (!exclusive) return DDERR_NOEXCLUSIVEMODE;
  FakeMode mode = {width, height, bits};
  const auto& refused = g_fakeDisplay.refusedModes;
  // All three values must match: refusing 1024x768x16 still allows 1024x768x32.
  if (std::find(refused.begin(), refused.end(), mode) != refused.end()) return DDERR_INVALIDMODE;
  g_fakeDisplay.current = mode;
  return DD_OK;
}

HRESULT FakeDirectDraw2::RestoreDisplayMode() {
  HRESULT hr = Enter("RestoreDisplayMode");
  if (FAILED(hr)) return hr;
  // Works without exclusive mode and leaves the exclusive flag as it was.
  g_fakeDisplay.current = g_fakeDisplay.desktop;
  return DD_OK;
}

HRESULT FakeDirectDraw2::CreateSurface(DDSURFACEDESC* desc, IDirectDrawSurface** out, IUnknown*) {
  // A null description is tolerated here so that the call is journalled before it is refused
  // below. Caps are then 0, which also keeps the z-buffer text from reading through null.
  DWORD caps = desc ? desc->ddsCaps.dwCaps : 0;
  std::string args = "flags=" + FakeHex(desc ? desc->dwFlags : 0) + " caps=" + FakeHex(caps);
  if (caps & DDSCAPS_ZBUFFER) {
    args += " zbuffer " + ModeText(desc->dwWidth, desc->dwHeight, desc->dwZBufferBitDepth);
  }
  HRESULT hr = Enter("CreateSurface", args);
  if (FAILED(hr)) return hr;
  if (desc == nullptr || desc->dwSize != sizeof(DDSURFACEDESC)) return DDERR_INVALIDPARAMS;
  // The mode must be set before the primary is created; surfaces that already exist keep their
  // size when it changes later.
  const FakeMode& mode = g_fakeDisplay.current;
  if (caps & DDSCAPS_PRIMARYSURFACE) {
    if (!exclusive) return DDERR_NOEXCLUSIVEMODE;
    if (!(desc->dwFlags & DDSD_BACKBUFFERCOUNT) || desc->dwBackBufferCount != 1) {
      return DDERR_INVALIDPARAMS;
    }
    DDPIXELFORMAT format = FakePixelFormat(mode.bits);
    // Both surfaces share these bits, so a primary requested with DDSCAPS_3DDEVICE has a back
    // buffer that can serve as render target.
    DWORD chainCaps = caps & (DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE);
    auto* primary = new FakeSurface("primary", mode.width, mode.height, format,
                                    DDSCAPS_PRIMARYSURFACE | DDSCAPS_FRONTBUFFER | chainCaps);
    // The back buffer's initial reference becomes the primary's, while the caller owns just the
    // primary's.
    primary->backBuffer = new FakeSurface("backbuffer", mode.width, mode.height, format,
                                          DDSCAPS_BACKBUFFER | chainCaps);
    *out = primary;
    return DD_OK;
  }
  if (caps & DDSCAPS_ZBUFFER) {
    if (desc->dwZBufferBitDepth == 0) return DDERR_INVALIDPIXELFORMAT;
    // The size comes from the description and is not compared with the mode, so matching the
    // render target is up to the caller.
    auto* z = new FakeSurface("zbuffer", desc->dwWidth, desc->dwHeight, DDPIXELFORMAT{}, caps);
    z->zBufferBits = desc->dwZBufferBitDepth;
    *out = z;
    return DD_OK;
  }
  // Anything other than a primary or a z-buffer is refused, plain offscreen surfaces included.
  return DDERR_INVALIDCAPS;
}

HRESULT FakeDirectDraw2::CreatePalette(DWORD caps, PALETTEENTRY* entries, IDirectDrawPalette** out,
                                       IUnknown*) {
  HRESULT hr = Enter("CreatePalette", "caps=" + FakeHex(caps));
  if (FAILED(hr)) return hr;
  // Rejecting caps without a size bit means no palette is ever empty. The array must hold as many
  // entries as the caps imply, since DDPCAPS_8BIT makes the constructor read 256 of them.
  if (entries == nullptr || PaletteSizeFromCaps(caps) == 0) return DDERR_INVALIDPARAMS;
  *out = new FakePalette(caps, entries);
  return DD_OK;
}

HRESULT FakeDirectDraw2::FlipToGDISurface() {
  // Changes no state; the journal entry is its only trace, and an injected failure is passed
  // straight to the caller.
  return Enter("FlipToGDISurface");
}

}  // namespace ctxfake

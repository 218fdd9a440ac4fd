// The reference: the floor for this design. At its first init in a process
// it walks the drivers once (DirectDraw, IDirectDraw2, caps, display modes,
// IDirect3D2, devices) and keeps only the GUID of the device it draws with;
// each init builds one context (exclusive level, mode, flipping primary with
// one back buffer, z-buffer, device, viewport, background material); each
// render clears the viewport, draws one scene with the primitive types and
// vertex counts of the module, and flips; quit releases everything and puts
// the desktop mode back. No records, no logging, no recovery beyond
// restoring a lost surface, a window procedure that knows only Escape.

#include "reference/reference.h"

#include <d3d.h>

#include <cmath>
#include <cstring>

namespace reference {

// Init zeroes this before anything else, so a second init in the same process leaves both
// catalogue fields at zero.
Phases g_phases = {};

namespace {

constexpr char kClassName[] = "ZarnReference";
constexpr char kTitle[] = "Zarn Reference";
constexpr int kSamples = 576;

HINSTANCE g_instance = nullptr;
HWND g_window = nullptr;
DWORD g_width = 0, g_height = 0, g_bits = 0;

// What the walk keeps: the device to draw with.
bool g_walked = false;
bool g_haveDevice = false;
GUID g_deviceGuid = {};
// A mask of DDBD_ bits, not a number of bits; SmallestDepth turns it into one.
DWORD g_zBufferDepths = 0;
bool g_texturesListed = false;

// Each pointer from here to g_material owns one COM reference or is null. The teardown relies on
// the nulls to cope with a context that was only partly built.
IDirectDraw* g_directDraw = nullptr;
IDirectDraw2* g_directDraw2 = nullptr;
IDirect3D2* g_direct3D = nullptr;
IDirectDrawSurface* g_primary = nullptr;
IDirectDrawSurface* g_back = nullptr;
IDirectDrawSurface* g_zBuffer = nullptr;
IDirect3DDevice2* g_device = nullptr;
IDirect3DViewport2* g_viewport = nullptr;
IDirect3DMaterial2* g_material = nullptr;

D3DMATRIX g_projection, g_ribbonView, g_carpetView;
// Two vertices per sample, channel 0 at even and channel 1 at odd indices, so a line strip through
// them zigzags between the channels.
D3DTLVERTEX g_flat[2 * kSamples];
float g_cos[kSamples], g_sin[kSamples];
D3DLVERTEX g_ribbon[200];
// A ring of the last 30 waveforms. g_newest is the slot the next DrawCarpet fills, which at that
// moment holds the oldest row.
unsigned char g_history[30][kSamples];
int g_newest = 0;
D3DLVERTEX g_carpet[30][74];

template <class T>
void Release(T*& object) {
  // Clearing the pointer makes a repeated release do nothing, which Stop needs because it can run
  // more than once.
  if (object != nullptr) object->Release();
  object = nullptr;
}

LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

int Value(unsigned char byte) {
  // The sample is signed, so silence lands in the middle: 0x00 gives 128, 0x7f gives 255, 0x80
  // gives 0 and 0xff gives 127.
  return static_cast<signed char>(byte) + 128;
}

// ---- The walk -----------------------------------------------------------

HRESULT WINAPI CountMode(LPDDSURFACEDESC, LPVOID) {
  return DDENUMRET_OK;
}

// The context pointer serves only as a flag: WalkDriver passes it non-null for the primary driver
// alone. The first device whose hardware description has a colour model wins; later ones are
// passed over, but the enumeration still runs to its end.
HRESULT WINAPI PickDevice(GUID* guid, char*, char*, D3DDEVICEDESC* hardware, D3DDEVICEDESC*,
                          void* primaryDriver) {
  if (primaryDriver != nullptr && !g_haveDevice && hardware->dcmColorModel != 0) {
    g_deviceGuid = *guid;
    g_zBufferDepths = hardware->dwDeviceZBufferBitDepth;
    g_haveDevice = true;
  }
  return D3DENUMRET_OK;
}

// A null GUID stands for the primary display driver. If a step fails, the queries are skipped,
// whatever was obtained is released, and the walk continues with the next driver.
BOOL WINAPI WalkDriver(GUID* guid, LPSTR, LPSTR, LPVOID) {
  IDirectDraw* directDraw = nullptr;
  IDirectDraw2* directDraw2 = nullptr;
  IDirect3D2* direct3D = nullptr;
  if (SUCCEEDED(DirectDrawCreate(guid, &directDraw, nullptr)) &&
      SUCCEEDED(directDraw->QueryInterface(IID_IDirectDraw2,
                                           reinterpret_cast<void**>(&directDraw2))) &&
      SUCCEEDED(
          directDraw->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&direct3D)))) {
    DDCAPS_DX5 hardware = {}, emulation = {};
    hardware.dwSize = emulation.dwSize = sizeof(DDCAPS_DX5);
    directDraw2->GetCaps(reinterpret_cast<DDCAPS*>(&hardware),
                         reinterpret_cast<DDCAPS*>(&emulation));
    directDraw2->EnumDisplayModes(0, nullptr, nullptr, CountMode);
    direct3D->EnumDevices(PickDevice, guid == nullptr ? directDraw : nullptr);
  }
  Release(direct3D);
  Release(directDraw2);
  Release(directDraw);
  return DDENUMRET_OK;
}

// ---- Geometry -----------------------------------------------------------

D3DVECTOR Vector(float x, float y, float z) {
  D3DVECTOR v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

// The vector must not have zero length, since the division has no guard.
D3DVECTOR Unit(D3DVECTOR v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return Vector(v.x / length, v.y / length, v.z / length);
}

D3DVECTOR Cross(D3DVECTOR a, D3DVECTOR b) {
  return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(D3DVECTOR a, D3DVECTOR b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A camera at 'eye' looking at the origin, y up.
void LookAt(D3DMATRIX* m, D3DVECTOR eye) {
  // For eye (0, 9, -9), d is (0, -0.707, 0.707), r is (1, 0, 0) and u is (0, 0.707, 0.707); the
  // origin ends up 12.73 in front of the camera. An eye straight above or below the origin would
  // make the cross product zero and break Unit.
  const D3DVECTOR d = Unit(Vector(-eye.x, -eye.y, -eye.z));
  const D3DVECTOR r = Unit(Cross(Vector(0, 1, 0), d));
  const D3DVECTOR u = Cross(d, r);
  std::memset(m, 0, sizeof(*m));
  // Direct3D multiplies row vectors from the left, so the camera's axes fill the columns and the
  // translation the fourth row.
  m->_11 = r.x, m->_21 = r.y, m->_31 = r.z;
  m->_12 = u.x, m->_22 = u.y, m->_32 = u.z;
  m->_13 = d.x, m->_23 = d.y, m->_33 = d.z;
  m->_41 = -Dot(r, eye), m->_42 = -Dot(u, eye), m->_43 = -Dot(d, eye);
  m->_44 = 1.0f;
}

void PrepareGeometry() {
  // A quarter-turn field of view, near plane 1, far plane 10000.
  const float s = std::sin(0.785398f), c = std::cos(0.785398f), q = s / (1.0f - 1.0f / 10000.0f);
  std::memset(&g_projection, 0, sizeof(g_projection));
  g_projection._11 = g_projection._22 = c;
  // After the division by w = s * z, depth is q * (z - 1) / (s * z): 0 at z = 1 and 1 at z =
  // 10000.
  g_projection._33 = q;
  g_projection._34 = s;
  g_projection._43 = -q;
  LookAt(&g_ribbonView, Vector(0, 9, -9));
  LookAt(&g_carpetView, Vector(0, 10, -10));
  for (int j = 0; j < kSamples; ++j) {
    g_cos[j] = std::cos(2.0f * 3.1415927f * j / kSamples);
    g_sin[j] = std::sin(2.0f * 3.1415927f * j / kSamples);
  }
  // Everything that stays constant is set once here; DrawFlat writes only sx and sy. The zeroed sz
  // puts the lines at the nearest depth.
  for (D3DTLVERTEX& v : g_flat) {
    v = {};
    v.rhw = 1.0f;
    v.color = 0xffff9999;
    v.specular = 0xff666666;
  }
  for (D3DLVERTEX& v : g_ribbon) {
    v = {};
    v.specular = 0xff666666;
  }
  for (int r = 0; r < 30; ++r) {
    for (int c2 = 0; c2 < 74; ++c2) {
      D3DLVERTEX& v = g_carpet[r][c2];
      v = {};
      // Columns run from x = -19.4 to about 18.9, rows from z = 26 down to -3, so the last row is
      // nearest the camera. Blue rises from 0 to 246 (29 * 17 / 2), which fits the low byte and
      // leaves green alone. Only y is left for DrawCarpet.
      v.x = 0.5243243f * c2 - 19.4f;
      v.z = static_cast<float>(26 - r);
      v.color = 0xff003300u | static_cast<DWORD>(r * 17 / 2);
      v.specular = 0xffcccccc;
    }
  }
}

void DrawFlat(const VisModule* module, bool circle) {
  for (int j = 0; j < kSamples; ++j) {
    for (int channel = 0; channel < 2; ++channel) {
      const float v = static_cast<float>(Value(module->waveform[channel][j]));
      D3DTLVERTEX& vertex = g_flat[2 * j + channel];
      if (circle) {
        // The sample is the radius around the centre of a 640x480 screen, so silence draws a
        // circle of radius 128.
        vertex.sx = 320.0f + v * g_cos[j];
        vertex.sy = 240.0f + v * g_sin[j];
      } else {
        // The 576 samples span x = 32 to 607, with a margin of 32 on each side at 640 wide. Sample
        // values 0 to 255 map to y = 22 to 455.5.
        vertex.sx = static_cast<float>(32 + j);
        vertex.sy = 22.0f + 1.7f * v;
      }
    }
  }
  g_device->DrawPrimitive(D3DPT_LINESTRIP, D3DVT_TLVERTEX, g_flat, 2 * kSamples, 0);
}

void DrawRibbon(const VisModule* module) {
  g_device->SetTransform(D3DTRANSFORMSTATE_VIEW, &g_ribbonView);
  for (int i = 0; i < 100; ++i) {
    for (int edge = 0; edge < 2; ++edge) {
      // Every second sample is taken, so the ribbon covers samples 0 to 198; the two channels form
      // its two edges.
      const int v = Value(module->waveform[edge][2 * i]);
      D3DLVERTEX& vertex = g_ribbon[2 * i + edge];
      vertex.x = 0.25f * i - 12.5f;
      vertex.y = 0.05f * v - 6.4f;
      vertex.z = 5.0f * edge;
      // Multiplying by 0x10100 copies the level into red and green over a fixed blue. A value of
      // 255 gives 254 and the colour 0xfffefe99; 128 gives 127 and 0xff7f7f99.
      vertex.color = 0xff000099u | static_cast<DWORD>(v * 255 / 256) * 0x10100u;
    }
  }
  g_device->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DVT_LVERTEX, g_ribbon, 198, 0);
}

void DrawCarpet(const VisModule* module) {
  g_device->SetTransform(D3DTRANSFORMSTATE_VIEW, &g_carpetView);
  std::memcpy(g_history[g_newest], module->waveform[0], kSamples);
  for (int r = 0; r < 30; ++r) {
    // Starting one past the newest slot reads the ring from oldest to newest. At r = 29 the index
    // is g_newest again, so the fresh waveform lies in front.
    const unsigned char* row = g_history[(g_newest + 1 + r) % 30];
    for (int c = 0; c < 74; ++c) {
      // Multiplying before dividing spreads the 74 columns over the waveform: column 73 reads
      // sample 568. Heights run from -10 to -3.2.
      g_carpet[r][c].y = Value(row[kSamples * c / 74]) * 0.026666667f - 10.0f;
    }
  }
  for (int r = 0; r < 30; ++r) {
    // One call per row keeps the end of a row from being joined to the start of the next.
    g_device->DrawPrimitive(D3DPT_LINESTRIP, D3DVT_LVERTEX, g_carpet[r], 74, 0);
  }
  // Advanced only after drawing, because the row order above is counted from the slot just filled.
  g_newest = (g_newest + 1) % 30;
}

// ---- The context --------------------------------------------------------

// The surfaces and everything drawn on them, newest first.
void ReleaseSurfaces() {
  // The viewport is detached while both objects still exist. Each step tests its pointers, so this
  // also cleans up after a build that stopped halfway.
  if (g_device != nullptr && g_viewport != nullptr) g_device->DeleteViewport(g_viewport);
  Release(g_material);
  Release(g_viewport);
  Release(g_device);
  if (g_back != nullptr && g_zBuffer != nullptr) g_back->DeleteAttachedSurface(0, g_zBuffer);
  Release(g_zBuffer);
  Release(g_back);
  Release(g_primary);
}

void ReleaseContext() {
  ReleaseSurfaces();
  // The mode goes back after the surfaces are gone but before the DirectDraw object that set it is
  // released.
  if (g_directDraw2 != nullptr) g_directDraw2->RestoreDisplayMode();
  Release(g_direct3D);
  Release(g_directDraw2);
  Release(g_directDraw);
}

HRESULT WINAPI IgnoreFormat(DDSURFACEDESC*, void*) {
  return D3DENUMRET_OK;
}

// Takes a DDBD_ mask: 16 and 24 together give 16, 24 and 32 give 24. A mask with neither 16 nor
// 24, even an empty one, gives 32.
DWORD SmallestDepth(DWORD flags) {
  if (flags & DDBD_16) return 16;
  if (flags & DDBD_24) return 24;
  return 32;
}

// The mode and everything that depends on it: surfaces, z-buffer, device,
// viewport, background material, render states.
bool BuildModeAndSurfaces() {
  // Needs the exclusive level BuildContext has set. A false return here or below leaves the
  // objects made so far in the globals, to be released by ReleaseSurfaces or Stop.
  if (FAILED(g_directDraw2->SetDisplayMode(g_width, g_height, g_bits, 0, 0))) return false;
  DDSURFACEDESC desc = {};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
  desc.dwBackBufferCount = 1;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
  if (FAILED(g_directDraw2->CreateSurface(&desc, &g_primary, nullptr))) return false;
  DDSCAPS backCaps = {DDSCAPS_BACKBUFFER};
  // GetAttachedSurface adds a reference, which is why g_back is released separately from
  // g_primary.
  if (FAILED(g_primary->GetAttachedSurface(&backCaps, &g_back))) return false;

  DDSURFACEDESC zDesc = {};
  zDesc.dwSize = sizeof(zDesc);
  zDesc.dwFlags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_ZBUFFERBITDEPTH;
  zDesc.dwWidth = g_width;
  zDesc.dwHeight = g_height;
  zDesc.dwZBufferBitDepth = SmallestDepth(g_zBufferDepths);
  zDesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | DDSCAPS_VIDEOMEMORY;
  // The z-buffer is optional: if it can't be created or attached, the build goes on without one.
  // It is attached before CreateDevice because the device takes up the depth buffer its target has
  // at that time.
  if (SUCCEEDED(g_directDraw2->CreateSurface(&zDesc, &g_zBuffer, nullptr)) &&
      FAILED(g_back->AddAttachedSurface(g_zBuffer))) {
    Release(g_zBuffer);
  }
  if (FAILED(g_direct3D->CreateDevice(g_deviceGuid, g_back, &g_device))) return false;
  // The plug-in lists the device's texture formats once per process.
  if (!g_texturesListed) {
    g_device->EnumTextureFormats(IgnoreFormat, nullptr);
    g_texturesListed = true;
  }

  // The viewport must belong to the device before its data can be set or it can be made current.
  if (FAILED(g_direct3D->CreateViewport(&g_viewport, nullptr)) ||
      FAILED(g_device->AddViewport(g_viewport))) {
    return false;
  }
  // The projection scales x and y alike, so the clip volume carries the aspect ratio. At 640x480
  // the ratio is 0.75 and y runs from 0.75 down to -0.75, which keeps shapes undistorted.
  const float ratio = static_cast<float>(g_height) / static_cast<float>(g_width);
  D3DVIEWPORT2 view = {};
  view.dwSize = sizeof(view);
  view.dwWidth = g_width;
  view.dwHeight = g_height;
  view.dvClipX = -1.0f;
  view.dvClipY = ratio;
  view.dvClipWidth = 2.0f;
  view.dvClipHeight = 2.0f * ratio;
  view.dvMaxZ = 1.0f;
  if (FAILED(g_viewport->SetViewport2(&view)) || FAILED(g_device->SetCurrentViewport(g_viewport))) {
    return false;
  }

  if (FAILED(g_direct3D->CreateMaterial(&g_material, nullptr))) return false;
  // Only alpha and the ramp size are set, so the background that Clear paints is black.
  D3DMATERIAL material = {};
  material.dwSize = sizeof(material);
  material.diffuse.a = 1.0f;
  material.dwRampSize = 1;
  g_material->SetMaterial(&material);
  D3DMATERIALHANDLE handle = 0;
  g_material->GetHandle(g_device, &handle);
  g_viewport->SetBackground(handle);
  // These states live in the device and are lost with it, so each rebuild sets them again. The
  // view matrix is left to the draw functions that need one.
  g_device->SetRenderState(D3DRENDERSTATE_ZENABLE, 1);
  g_device->SetRenderState(D3DRENDERSTATE_TEXTUREHANDLE, 0);
  g_device->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 1);
  g_device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &g_projection);
  return true;
}

bool BuildContext() {
  g_phases.contextStart = Ticks();
  if (FAILED(DirectDrawCreate(nullptr, &g_directDraw, nullptr))) return false;
  if (FAILED(g_directDraw->QueryInterface(IID_IDirectDraw2,
                                          reinterpret_cast<void**>(&g_directDraw2))) ||
      FAILED(g_directDraw2->QueryInterface(IID_IDirect3D2, reinterpret_cast<void**>(&g_direct3D))) ||
      FAILED(g_directDraw2->SetCooperativeLevel(g_window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE))) {
    return false;
  }
  return BuildModeAndSurfaces();
}

// The order matters: the context goes while the window it is bound to still exists, and the class
// can be unregistered only once its window is gone. A second call, such as Quit after Escape,
// finds nothing left to release.
void Stop() {
  ReleaseContext();
  if (g_window != nullptr && IsWindow(g_window)) DestroyWindow(g_window);
  g_window = nullptr;
  UnregisterClassA(kClassName, g_instance);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
    // Stop destroys the very window this message is for, so the procedure returns at once instead
    // of passing a dead handle on.
    Stop();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// ---- The module callbacks -----------------------------------------------

void __cdecl Config(VisModule*) {}

int __cdecl Init(VisModule* module) {
  g_phases = {};
  g_phases.start = Ticks();
  g_width = 640;
  g_height = 480;
  g_bits = 16;
  OSVERSIONINFOA version = {};
  version.dwOSVersionInfoSize = sizeof(version);
  GetVersionExA(&version);
  g_phases.probeDone = Ticks();
  // A window already up means a running instance. Returning before the class is registered leaves
  // that instance untouched.
  if (FindWindowA(kClassName, kTitle) != nullptr) return 1;

  g_instance = module->libraryInstance;
  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = g_instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszClassName = kClassName;
  if (RegisterClassA(&windowClass) == 0) return 1;
  // The same window as the plug-in's, with a menu bar of the same height.
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 1, "Drivers");
  g_window = CreateWindowExA(WS_EX_APPWINDOW, kClassName, kTitle,
                             WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 640, 480,
                             module->hostWindow, menu, g_instance, nullptr);
  if (g_window == nullptr) {
    // A menu belongs to its window only once the window exists; after a failed creation it must be
    // destroyed here.
    DestroyMenu(menu);
    UnregisterClassA(kClassName, g_instance);
    return 1;
  }
  SetFocus(g_window);
  ShowWindow(g_window, SW_SHOW);
  UpdateWindow(g_window);

  if (!g_walked) {
    PrepareGeometry();
    g_phases.catalogueStart = Ticks();
    DirectDrawEnumerateA(WalkDriver, nullptr);
    g_phases.catalogueDone = Ticks();
    // Set whatever the walk found: without a suitable device, later inits in this process fail
    // without walking again.
    g_walked = true;
  }
  // Without a device no context is attempted and contextStart stays zero. Stop also clears up a
  // half-built context.
  if (!g_haveDevice || !BuildContext()) {
    Stop();
    return 1;
  }
  ShowWindow(g_window, SW_SHOWDEFAULT);
  UpdateWindow(g_window);
  g_phases.done = Ticks();
  return 0;
}

// Declared early because Render compares against the records, while the records in turn hold a
// pointer to Render.
VisModule* __cdecl ModuleAt(int index);

int __cdecl Render(VisModule* module) {
  // Null once Stop has run, so renders that still arrive after Escape do nothing.
  if (g_device == nullptr) return 0;
  D3DRECT rect = {{0}, {0}, {static_cast<LONG>(g_width)}, {static_cast<LONG>(g_height)}};
  g_viewport->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
  if (SUCCEEDED(g_device->BeginScene())) {
    // The scene is chosen by the record's address, so the host must pass the pointer ModuleAt gave
    // it, not a copy.
    if (module == ModuleAt(0)) DrawFlat(module, false);
    if (module == ModuleAt(1)) DrawRibbon(module);
    if (module == ModuleAt(2)) DrawFlat(module, true);
    if (module == ModuleAt(3)) DrawCarpet(module);
    g_device->EndScene();
  }
  // The flip swaps the memory behind the two surfaces, so g_back remains the one to draw on. After
  // a loss the frame is dropped and the next render draws anew.
  if (g_primary->Flip(g_back, DDFLIP_WAIT) == DDERR_SURFACELOST) g_primary->Restore();
  return 0;
}

void __cdecl Quit(VisModule*) {
  Stop();
}

// libraryInstance and hostWindow are not set here, yet Init reads them, so the host has to fill
// them in first.
VisModule MakeModule(const char* description, int channels) {
  VisModule module = {};
  module.moduleDescription = description;
  module.renderLatency = 5;
  module.renderDelay = 5;
  module.waveformChannelCount = channels;
  module.onConfig = Config;
  module.onInit = Init;
  module.onRender = Render;
  module.onQuit = Quit;
  return module;
}

// The order is a contract with Render, which picks its drawing by index. The carpet asks for one
// channel because DrawCarpet reads only waveform[0].
VisModule g_modules[4] = {
    MakeModule("Reference Oscilloscope", 2),
    MakeModule("Reference Ribbon", 2),
    MakeModule("Reference Color Circle", 2),
    MakeModule("Reference Carpet", 1),
};

VisModule* __cdecl ModuleAt(int index) {
  return index >= 0 && index < 4 ? &g_modules[index] : nullptr;
}

VisHeader g_header = {kVisHeaderVersion, "Zarn reference (benchmark only)", ModuleAt};

}  // namespace

VisHeader* Header() {
  return &g_header;
}

// The DirectDraw and Direct3D objects and the exclusive level survive; only what depends on the
// mode is rebuilt. On failure the old surfaces are already gone and the new size stays recorded.
bool ChangeMode(DWORD width, DWORD height, DWORD bitsPerPixel) {
  if (g_directDraw2 == nullptr) return false;
  ReleaseSurfaces();
  g_width = width;
  g_height = height;
  g_bits = bitsPerPixel;
  return BuildModeAndSurfaces();
}

// The pointer is lent without an added reference: callers must not release it, and it goes stale
// at the next ChangeMode or Stop.
IDirectDrawSurface* Primary() {
  return g_primary;
}

}  // namespace reference

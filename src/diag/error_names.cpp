/*
 * Turns a 32-bit result code into text for the log, so that a failure reads as a symbol rather
 * than a number. A constant table pairs full codes with names, and a linear search compares the
 * whole value, severity and facility bits included. When the search finds nothing, a short text
 * with the low 16 bits of the code is built instead. Either text then goes through the same
 * bounded copy into the caller's buffer. ReportError is the caller in the logging code: it puts
 * the result in front of its own message. Nothing here changes shared state, so calls need no
 * set-up and no order.
 */
#include <windows.h>

#include "diag/log.h"

namespace {

// One row of the lookup table. Rows may stand in any order because the search doesn't rely on
// sorting, but if a code were entered twice, only the earlier row would ever be found.
struct ErrorName {
  // The complete result value, not just the number inside the facility. It is unsigned, so
  // constants with the top bit set fit without a narrowing error in the braces.
  DWORD code;
  // Points to a string literal, which lives as long as the module and is not to be freed or
  // written to.
  const char* name;
};

// DirectDraw, Direct3D and the plug-in's own codes share facility 0x876.
constexpr DWORD Facility876(DWORD number) {
  // The base holds the failure bit and the facility, and the number fills the low 16 bits: 450 is
  // 0x1C2, giving 0x887601C2, and 10001 is 0x2711, giving 0x88762711, the value of APPERR_GENERIC.
  // A number above 65535 would carry into the facility bits.
  return 0x88760000u + number;
}

// The names are the DirectX 5 SDK's symbols, except for four Direct3D codes
// whose names are kept in the short form the plug-in has always printed
// (717, 725, 726, 733).
constexpr ErrorName kErrorNames[] = {
    {0x00000000u, "DD_OK"},
    // Codes DirectDraw shares with the system.
    {0x80004001u, "DDERR_UNSUPPORTED"},
    {0x80004005u, "DDERR_GENERIC"},
    {0x800401F0u, "DDERR_NOTINITIALIZED"},
    {0x8007000Eu, "DDERR_OUTOFMEMORY"},
    {0x80070057u, "DDERR_INVALIDPARAMS"},
    // DirectDraw.
    {Facility876(5), "DDERR_ALREADYINITIALIZED"},
    {Facility876(10), "DDERR_CANNOTATTACHSURFACE"},
    {Facility876(20), "DDERR_CANNOTDETACHSURFACE"},
    {Facility876(40), "DDERR_CURRENTLYNOTAVAIL"},
    {Facility876(55), "DDERR_EXCEPTION"},
    {Facility876(90), "DDERR_HEIGHTALIGN"},
    {Facility876(95), "DDERR_INCOMPATIBLEPRIMARY"},
    {Facility876(100), "DDERR_INVALIDCAPS"},
    {Facility876(110), "DDERR_INVALIDCLIPLIST"},
    {Facility876(120), "DDERR_INVALIDMODE"},
    {Facility876(130), "DDERR_INVALIDOBJECT"},
    {Facility876(145), "DDERR_INVALIDPIXELFORMAT"},
    {Facility876(150), "DDERR_INVALIDRECT"},
    {Facility876(160), "DDERR_LOCKEDSURFACES"},
    {Facility876(170), "DDERR_NO3D"},
    {Facility876(180), "DDERR_NOALPHAHW"},
    {Facility876(205), "DDERR_NOCLIPLIST"},
    {Facility876(210), "DDERR_NOCOLORCONVHW"},
    {Facility876(212), "DDERR_NOCOOPERATIVELEVELSET"},
    {Facility876(215), "DDERR_NOCOLORKEY"},
    {Facility876(220), "DDERR_NOCOLORKEYHW"},
    {Facility876(222), "DDERR_NODIRECTDRAWSUPPORT"},
    {Facility876(225), "DDERR_NOEXCLUSIVEMODE"},
    {Facility876(230), "DDERR_NOFLIPHW"},
    {Facility876(240), "DDERR_NOGDI"},
    {Facility876(250), "DDERR_NOMIRRORHW"},
    {Facility876(255), "DDERR_NOTFOUND"},
    {Facility876(260), "DDERR_NOOVERLAYHW"},
    {Facility876(280), "DDERR_NORASTEROPHW"},
    {Facility876(290), "DDERR_NOROTATIONHW"},
    {Facility876(310), "DDERR_NOSTRETCHHW"},
    {Facility876(316), "DDERR_NOT4BITCOLOR"},
    {Facility876(317), "DDERR_NOT4BITCOLORINDEX"},
    {Facility876(320), "DDERR_NOT8BITCOLOR"},
    {Facility876(330), "DDERR_NOTEXTUREHW"},
    {Facility876(335), "DDERR_NOVSYNCHW"},
    {Facility876(340), "DDERR_NOZBUFFERHW"},
    {Facility876(350), "DDERR_NOZOVERLAYHW"},
    {Facility876(360), "DDERR_OUTOFCAPS"},
    {Facility876(380), "DDERR_OUTOFVIDEOMEMORY"},
    {Facility876(382), "DDERR_OVERLAYCANTCLIP"},
    {Facility876(384), "DDERR_OVERLAYCOLORKEYONLYONEACTIVE"},
    {Facility876(387), "DDERR_PALETTEBUSY"},
    {Facility876(400), "DDERR_COLORKEYNOTSET"},
    {Facility876(410), "DDERR_SURFACEALREADYATTACHED"},
    {Facility876(420), "DDERR_SURFACEALREADYDEPENDENT"},
    {Facility876(430), "DDERR_SURFACEBUSY"},
    {Facility876(435), "DDERR_CANTLOCKSURFACE"},
    {Facility876(440), "DDERR_SURFACEISOBSCURED"},
    {Facility876(450), "DDERR_SURFACELOST"},
    {Facility876(460), "DDERR_SURFACENOTATTACHED"},
    {Facility876(470), "DDERR_TOOBIGHEIGHT"},
    {Facility876(480), "DDERR_TOOBIGSIZE"},
    {Facility876(490), "DDERR_TOOBIGWIDTH"},
    {Facility876(510), "DDERR_UNSUPPORTEDFORMAT"},
    {Facility876(520), "DDERR_UNSUPPORTEDMASK"},
    {Facility876(537), "DDERR_VERTICALBLANKINPROGRESS"},
    {Facility876(540), "DDERR_WASSTILLDRAWING"},
    {Facility876(560), "DDERR_XALIGN"},
    {Facility876(561), "DDERR_INVALIDDIRECTDRAWGUID"},
    {Facility876(562), "DDERR_DIRECTDRAWALREADYCREATED"},
    {Facility876(563), "DDERR_NODIRECTDRAWHW"},
    {Facility876(564), "DDERR_PRIMARYSURFACEALREADYEXISTS"},
    {Facility876(565), "DDERR_NOEMULATION"},
    {Facility876(566), "DDERR_REGIONTOOSMALL"},
    {Facility876(567), "DDERR_CLIPPERISUSINGHWND"},
    {Facility876(568), "DDERR_NOCLIPPERATTACHED"},
    {Facility876(569), "DDERR_NOHWND"},
    {Facility876(570), "DDERR_HWNDSUBCLASSED"},
    {Facility876(571), "DDERR_HWNDALREADYSET"},
    {Facility876(572), "DDERR_NOPALETTEATTACHED"},
    {Facility876(573), "DDERR_NOPALETTEHW"},
    {Facility876(574), "DDERR_BLTFASTCANTCLIP"},
    {Facility876(575), "DDERR_NOBLTHW"},
    {Facility876(576), "DDERR_NODDROPSHW"},
    {Facility876(577), "DDERR_OVERLAYNOTVISIBLE"},
    {Facility876(578), "DDERR_NOOVERLAYDEST"},
    {Facility876(579), "DDERR_INVALIDPOSITION"},
    {Facility876(580), "DDERR_NOTAOVERLAYSURFACE"},
    {Facility876(581), "DDERR_EXCLUSIVEMODEALREADYSET"},
    {Facility876(582), "DDERR_NOTFLIPPABLE"},
    {Facility876(583), "DDERR_CANTDUPLICATE"},
    {Facility876(584), "DDERR_NOTLOCKED"},
    {Facility876(585), "DDERR_CANTCREATEDC"},
    {Facility876(586), "DDERR_NODC"},
    {Facility876(587), "DDERR_WRONGMODE"},
    {Facility876(588), "DDERR_IMPLICITLYCREATED"},
    {Facility876(589), "DDERR_NOTPALETTIZED"},
    {Facility876(590), "DDERR_UNSUPPORTEDMODE"},
    {Facility876(591), "DDERR_NOMIPMAPHW"},
    {Facility876(592), "DDERR_INVALIDSURFACETYPE"},
    {Facility876(620), "DDERR_DCALREADYCREATED"},
    {Facility876(630), "DDERR_NONONLOCALVIDMEM"},
    {Facility876(640), "DDERR_CANTPAGELOCK"},
    {Facility876(660), "DDERR_CANTPAGEUNLOCK"},
    {Facility876(680), "DDERR_NOTPAGELOCKED"},
    {Facility876(690), "DDERR_MOREDATA"},
    {Facility876(695), "DDERR_VIDEONOTACTIVE"},
    // Direct3D.
    {Facility876(700), "D3DERR_BADMAJORVERSION"},
    {Facility876(701), "D3DERR_BADMINORVERSION"},
    {Facility876(705), "D3DERR_INVALID_DEVICE"},
    {Facility876(706), "D3DERR_INITFAILED"},
    {Facility876(710), "D3DERR_EXECUTE_CREATE_FAILED"},
    {Facility876(711), "D3DERR_EXECUTE_DESTROY_FAILED"},
    {Facility876(712), "D3DERR_EXECUTE_LOCK_FAILED"},
    {Facility876(713), "D3DERR_EXECUTE_UNLOCK_FAILED"},
    {Facility876(714), "D3DERR_EXECUTE_LOCKED"},
    {Facility876(715), "D3DERR_EXECUTE_NOT_LOCKED"},
    {Facility876(716), "D3DERR_EXECUTE_FAILED"},
    {Facility876(717), "D3DERR_CLIPPED_FAILED"},
    {Facility876(720), "D3DERR_TEXTURE_NO_SUPPORT"},
    {Facility876(721), "D3DERR_TEXTURE_CREATE_FAILED"},
    {Facility876(722), "D3DERR_TEXTURE_DESTROY_FAILED"},
    {Facility876(723), "D3DERR_TEXTURE_LOCK_FAILED"},
    {Facility876(724), "D3DERR_TEXTURE_UNLOCK_FAILED"},
    {Facility876(725), "D3DERR_LOAD_FAILED"},
    {Facility876(726), "D3DERR_SWAP_FAILED"},
    {Facility876(727), "D3DERR_TEXTURE_LOCKED"},
    {Facility876(728), "D3DERR_TEXTURE_NOT_LOCKED"},
    {Facility876(729), "D3DERR_TEXTURE_GETSURF_FAILED"},
    {Facility876(730), "D3DERR_MATRIX_CREATE_FAILED"},
    {Facility876(731), "D3DERR_MATRIX_DESTROY_FAILED"},
    {Facility876(732), "D3DERR_MATRIX_SETDATA_FAILED"},
    {Facility876(733), "D3DERR_MAXTRIX_GETDATA_FAILED"},
    {Facility876(734), "D3DERR_SETVIEWPORTDATA_FAILED"},
    {Facility876(735), "D3DERR_INVALIDCURRENTVIEWPORT"},
    {Facility876(736), "D3DERR_INVALIDPRIMITIVETYPE"},
    {Facility876(737), "D3DERR_INVALIDVERTEXTYPE"},
    {Facility876(738), "D3DERR_TEXTURE_BADSIZE"},
    {Facility876(740), "D3DERR_MATERIAL_CREATE_FAILED"},
    {Facility876(741), "D3DERR_MATERIAL_DESTROY_FAILED"},
    {Facility876(742), "D3DERR_MATERIAL_SETDATA_FAILED"},
    {Facility876(743), "D3DERR_MATERIAL_GETDATA_FAILED"},
    {Facility876(744), "D3DERR_INVALIDPALETTE"},
    {Facility876(745), "D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY"},
    {Facility876(746), "D3DERR_ZBUFF_NEEDS_VIDEOMEMORY"},
    {Facility876(747), "D3DERR_SURFACENOTINVIDMEM"},
    {Facility876(750), "D3DERR_LIGHT_SET_FAILED"},
    {Facility876(751), "D3DERR_LIGHTHASVIEWPORT"},
    {Facility876(752), "D3DERR_LIGHTNOTINTHISVIEWPORT"},
    {Facility876(760), "D3DERR_SCENE_IN_SCENE"},
    {Facility876(761), "D3DERR_SCENE_NOT_IN_SCENE"},
    {Facility876(762), "D3DERR_SCENE_BEGIN_FAILED"},
    {Facility876(763), "D3DERR_SCENE_END_FAILED"},
    {Facility876(770), "D3DERR_INBEGIN"},
    {Facility876(771), "D3DERR_NOTINBEGIN"},
    {Facility876(772), "D3DERR_NOVIEWPORTS"},
    {Facility876(773), "D3DERR_VIEWPORTDATANOTSET"},
    {Facility876(774), "D3DERR_VIEWPORTHASNODEVICE"},
    // The plug-in's own codes (APPERR_OUTOFMEMORY deliberately has no name).
    {Facility876(10001), "APPERR_GENERIC"},
    {Facility876(10002), "APPERR_INVALIDPARAMS"},
    {Facility876(10003), "APPERR_NOT_INITIALIZED"},
};

// Walks the table from the top and returns the name of the first row whose code is equal in all 32
// bits. The cost grows with the table, which matters little for a lookup made when an error is
// reported.
const char* FindErrorName(DWORD code) {
  for (const ErrorName& row : kErrorNames) {
    if (row.code == code) return row.name;
  }
  // Null means "no row", and ErrorCodeName relies on it to choose the numbered text.
  return nullptr;
}

}  // namespace

// Finds the name or builds a substitute, then copies as much as fits. The buffer ends with a zero
// whenever TRUE is returned.
BOOL ErrorCodeName(HRESULT code, char* buffer, DWORD length) {
  // The zero length must be refused here: length - 1 below is unsigned and would wrap to
  // 0xFFFFFFFF, leaving the copy without a bound.
  if (buffer == nullptr || length == 0) return FALSE;

  // Declared outside the if block because name may point at it until the copy is finished. The
  // longest text it receives, "Unknown Error #65535", takes 21 bytes with its zero.
  char fallback[260];
  const char* name = FindErrorName(static_cast<DWORD>(code));
  // For example, 0x80070005 has no row and becomes "Unknown Error #5". Codes of different
  // facilities with equal low 16 bits therefore print alike. APPERR_OUTOFMEMORY also comes this
  // way, as "Unknown Error #10004".
  if (name == nullptr) {
    // Only the code number is shown, not the facility or severity bits.
    wsprintfA(fallback, "Unknown Error #%ld",
              static_cast<long>(static_cast<DWORD>(code) & 0xFFFFu));
    name = fallback;
  }

  DWORD n = 0;
  // One place is held back for the zero. With a length of 8, "DDERR_SURFACELOST" is cut to
  // "DDERR_S"; with a length of 1 nothing is copied and the result is an empty string.
  while (name[n] != '\0' && n < length - 1) {
    buffer[n] = name[n];
    ++n;
  }
  // n is at most length - 1 here, so this write stays inside the buffer even when the name was
  // cut.
  buffer[n] = '\0';
  // A cut name and the numbered substitute count as success too, so the return value doesn't tell
  // a caller whether the code was known.
  return TRUE;
}

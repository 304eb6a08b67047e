/*
 * Gives the handle types and numeric Windows constants that the desktop layer passes through the
 * Api interface, so callers never include a system header. Every handle alias is std::intptr_t, so
 * the compiler does not tell an Hwnd from an HKey. The implementation turns each one back into its
 * system type with reinterpret_cast at the call. Constants are grouped by the call that takes
 * them. DWORD and UINT parameters get std::uint32_t, while window-long indexes, ShowWindow
 * commands and hook ids stay int. Sentinel handles and hit-test answers use the handle type or
 * std::intptr_t.
 */
#pragma once
// The Windows constants lattiro passes through the seam, spelled in lower case so that they never
// meet the upper-case macros of the system headers.

#include <cstdint>

namespace lattiro::win {

using Hwnd = std::intptr_t;           // HWND
using Handle = std::intptr_t;         // HANDLE of a kernel object
using HMonitor = std::intptr_t;       // HMONITOR
using HHook = std::intptr_t;          // HHOOK
using HWinEventHook = std::intptr_t;  // HWINEVENTHOOK
using HKey = std::intptr_t;           // HKEY
using Hdwp = std::intptr_t;           // HDWP, a deferred window-position batch
using Hdc = std::intptr_t;            // HDC
using HModule = std::intptr_t;        // HMODULE / HINSTANCE
using DpiContext = std::intptr_t;     // DPI_AWARENESS_CONTEXT
using Hkl = std::intptr_t;            // HKL, an input locale identifier

// Window messages.
inline constexpr std::uint32_t wm_null = 0x0000;
// smto_abortifhung is a SendMessageTimeoutW flag, not a message. It shares 0x0002 with wm_destroy,
// but the two never go into the same parameter.
inline constexpr std::uint32_t smto_abortifhung = 0x0002;
inline constexpr std::uint32_t wm_destroy = 0x0002;
inline constexpr std::uint32_t wm_close = 0x0010;
inline constexpr std::uint32_t wm_quit = 0x0012;
// The answer to wm_nchittest is an LRESULT, which is why the ht_ values below are std::intptr_t
// rather than unsigned.
inline constexpr std::uint32_t wm_nchittest = 0x0084;
inline constexpr std::uint32_t wm_keydown = 0x0100;
inline constexpr std::uint32_t wm_keyup = 0x0101;
inline constexpr std::uint32_t wm_syskeydown = 0x0104;
inline constexpr std::uint32_t wm_syskeyup = 0x0105;
inline constexpr std::uint32_t wm_timer = 0x0113;
inline constexpr std::uint32_t wm_mousemove = 0x0200;
inline constexpr std::uint32_t wm_lbuttondown = 0x0201;
inline constexpr std::uint32_t wm_lbuttonup = 0x0202;
inline constexpr std::uint32_t wm_lbuttondblclk = 0x0203;
inline constexpr std::uint32_t wm_rbuttondown = 0x0204;
inline constexpr std::uint32_t wm_rbuttonup = 0x0205;
inline constexpr std::uint32_t wm_rbuttondblclk = 0x0206;
inline constexpr std::uint32_t wm_mbuttondown = 0x0207;
inline constexpr std::uint32_t wm_mbuttonup = 0x0208;
inline constexpr std::uint32_t wm_mbuttondblclk = 0x0209;
inline constexpr std::uint32_t wm_mousewheel = 0x020A;
// For the extra-button messages and the low-level mouse hook, the high word of the mouse data
// names the button, compared against xbutton1 and xbutton2 below.
inline constexpr std::uint32_t wm_xbuttondown = 0x020B;
inline constexpr std::uint32_t wm_xbuttonup = 0x020C;
// wm_entersizemove and wm_exitsizemove bracket the modal loop of a window being moved or resized.
inline constexpr std::uint32_t wm_entersizemove = 0x0231;
inline constexpr std::uint32_t wm_exitsizemove = 0x0232;
inline constexpr std::uint32_t wm_hotkey = 0x0312;
// Private messages are numbered from wm_user upward, so wm_user + 1 cannot collide with the system
// messages listed above.
inline constexpr std::uint32_t wm_user = 0x0400;

// A window that answers wm_nchittest with -1 lets the hit test fall through to the window beneath
// it in the same thread.
inline constexpr std::intptr_t ht_transparent = -1;

// PeekMessageW
inline constexpr std::uint32_t pm_noremove = 0x0000;
// PeekMessageW passes whichever of the two the caller picks: pm_remove takes the message out of
// the queue, while pm_noremove only looks.
inline constexpr std::uint32_t pm_remove = 0x0001;

// Window styles (GWL_STYLE) and extended styles (GWL_EXSTYLE).
inline constexpr std::uint32_t ws_popup = 0x80000000u;
inline constexpr std::uint32_t ws_child = 0x40000000u;
inline constexpr std::uint32_t ws_visible = 0x10000000u;
// ws_overlappedwindow is a combination of several style bits, so testing for it needs a mask
// comparison rather than a single-bit test.
inline constexpr std::uint32_t ws_overlappedwindow = 0x00CF0000u;
// Extended styles belong under gwl_exstyle, never gwl_style. Equal values mean different things
// there: ws_ex_appwindow and ws_thickframe are both 0x00040000.
inline constexpr std::uint32_t ws_ex_topmost = 0x00000008u;
inline constexpr std::uint32_t ws_ex_transparent = 0x00000020u;
inline constexpr std::uint32_t ws_ex_toolwindow = 0x00000080u;
inline constexpr std::uint32_t ws_ex_appwindow = 0x00040000u;
inline constexpr std::uint32_t ws_ex_layered = 0x00080000u;
inline constexpr std::uint32_t ws_ex_noactivate = 0x08000000u;

// Negative indexes for GetWindowLongPtrW and SetWindowLongPtrW, kept as int to match that
// parameter.
inline constexpr int gwl_style = -16;
inline constexpr int gwl_exstyle = -20;

// GetAncestor, GetWindow
inline constexpr std::uint32_t ga_parent = 1;
inline constexpr std::uint32_t ga_root = 2;
// ga_rootowner climbs both parent and owner links, whereas ga_root follows parents only.
inline constexpr std::uint32_t ga_rootowner = 3;
// gw_owner is a GetWindow command, not a GetAncestor flag, and it yields 0 for a window with no
// owner.
inline constexpr std::uint32_t gw_owner = 4;

// ShowWindow
inline constexpr int sw_hide = 0;
// These values are also what WindowPlacement reports in show_cmd.
inline constexpr int sw_shownormal = 1;
inline constexpr int sw_showminimized = 2;
inline constexpr int sw_showmaximized = 3;
inline constexpr int sw_shownoactivate = 4;
inline constexpr int sw_show = 5;
inline constexpr int sw_minimize = 6;
inline constexpr int sw_showminnoactive = 7;
inline constexpr int sw_showna = 8;
inline constexpr int sw_restore = 9;
inline constexpr int sw_showdefault = 10;

// STARTUPINFOW dwFlags
inline constexpr std::uint32_t startf_useshowwindow = 0x00000001u;

// SetWindowPos, DeferWindowPos
inline constexpr std::uint32_t swp_nosize = 0x0001;
// swp_nosize makes SetWindowPos ignore cx and cy, swp_nomove ignores x and y, and swp_nozorder
// ignores insert_after.
inline constexpr std::uint32_t swp_nomove = 0x0002;
inline constexpr std::uint32_t swp_nozorder = 0x0004;
inline constexpr std::uint32_t swp_noactivate = 0x0010;
// swp_framechanged makes the system recompute the frame, which a style change written with
// SetWindowLongPtrW does not do by itself.
inline constexpr std::uint32_t swp_framechanged = 0x0020;
inline constexpr std::uint32_t swp_showwindow = 0x0040;

// These small sentinels become HWND values through a cast and go into the insert_after parameter
// of SetWindowPos or DeferWindowPos.
inline constexpr Hwnd hwnd_top = 0;
inline constexpr Hwnd hwnd_bottom = 1;
// hwnd_topmost moves a window into the always-on-top band, and hwnd_notopmost takes it back out.
inline constexpr Hwnd hwnd_topmost = -1;
inline constexpr Hwnd hwnd_notopmost = -2;
inline constexpr Hwnd hwnd_message = -3;  // parent of a message-only window

// MonitorFromPoint, MonitorFromWindow, GetDpiForMonitor
inline constexpr std::uint32_t monitor_defaulttonull = 0;
// With monitor_defaulttonull, MonitorFromPoint answers 0 for a point on no monitor. With
// monitor_defaulttonearest it always answers some monitor.
inline constexpr std::uint32_t monitor_defaulttoprimary = 1;
inline constexpr std::uint32_t monitor_defaulttonearest = 2;
// This value is passed as int and cast to MONITOR_DPI_TYPE when GetDpiForMonitor is called.
inline constexpr int mdt_effective_dpi = 0;
// This bit is set in MonitorInfo flags for the primary monitor.
inline constexpr std::uint32_t monitorinfof_primary = 1;

// DwmGetWindowAttribute
inline constexpr std::uint32_t dwmwa_extended_frame_bounds = 9;
// dwmwa_cloaked reads into a DWORD, and a nonzero value means the window is visible by its style
// yet not drawn. dwmwa_extended_frame_bounds reads into a RECT.
inline constexpr std::uint32_t dwmwa_cloaked = 14;

// Window events
inline constexpr std::uint32_t event_system_foreground = 0x0003;
inline constexpr std::uint32_t event_system_movesizestart = 0x000A;
inline constexpr std::uint32_t event_system_movesizeend = 0x000B;
inline constexpr std::int32_t objid_window = 0;
inline constexpr std::int32_t childid_self = 0;
// An out-of-context callback runs in this process on the thread that set the hook and arrives
// through that thread's message queue, so that thread must keep pumping messages.
inline constexpr std::uint32_t winevent_outofcontext = 0x0000;

// Hooks
inline constexpr int wh_keyboard_ll = 13;
// Low-level hooks are likewise called on the installing thread through its message loop.
inline constexpr int wh_mouse_ll = 14;
// A hook reads its data only when the code equals hc_action. Any other code goes straight on to
// CallNextHookEx.
inline constexpr int hc_action = 0;
inline constexpr std::uint32_t xbutton1 = 1;
inline constexpr std::uint32_t xbutton2 = 2;
// The injected flags mark input made by SendInput. Mouse and keyboard use different bits, 0x01 and
// 0x10.
inline constexpr std::uint32_t llmhf_injected = 0x01;
inline constexpr std::uint32_t llkhf_injected = 0x10;
// llkhf_up is set on a key release, so a hook can tell up from down by the flags alone.
inline constexpr std::uint32_t llkhf_up = 0x80;

// RegisterHotKey
inline constexpr std::uint32_t mod_alt = 0x0001;
inline constexpr std::uint32_t mod_control = 0x0002;
inline constexpr std::uint32_t mod_shift = 0x0004;
inline constexpr std::uint32_t mod_win = 0x0008;
// With mod_norepeat, holding the combination down posts wm_hotkey only once.
inline constexpr std::uint32_t mod_norepeat = 0x4000;

// Virtual keys the hooks know.
inline constexpr std::uint32_t vk_shift = 0x10;
// The generic Shift, Ctrl and Alt codes cover either side of the keyboard; the sided codes below
// tell the two keys apart.
inline constexpr std::uint32_t vk_control = 0x11;
inline constexpr std::uint32_t vk_menu = 0x12;
inline constexpr std::uint32_t vk_space = 0x20;
inline constexpr std::uint32_t vk_lshift = 0xA0;
inline constexpr std::uint32_t vk_rshift = 0xA1;
inline constexpr std::uint32_t vk_lcontrol = 0xA2;
inline constexpr std::uint32_t vk_rcontrol = 0xA3;
inline constexpr std::uint32_t vk_lmenu = 0xA4;
inline constexpr std::uint32_t vk_rmenu = 0xA5;

// Keyboard layouts
inline constexpr std::uint32_t mapvk_vk_to_vsc = 0;
// ToUnicodeEx: leave the keyboard state (a dead key's) as it was; Windows 10 1607 and later.
inline constexpr std::uint32_t tounicode_keep_state = 0x4;

// Processes and threads
inline constexpr std::uint32_t process_query_limited_information = 0x1000;
// CreateFileW reports failure with -1, whereas OpenProcess reports it with 0.
inline constexpr Handle invalid_handle_value = -1;

// Access tokens: the integrity level (TokenIntegrityLevel answers a TOKEN_MANDATORY_LABEL whose SID's
// last sub-authority is the level's RID).
inline constexpr std::uint32_t token_query = 0x0008;
// token_integrity_level is a TOKEN_INFORMATION_CLASS value, passed as int.
inline constexpr int token_integrity_level = 25;
inline constexpr std::uint32_t se_group_integrity = 0x00000020u;
// A higher RID means higher integrity, so ordering comparisons work: medium 0x2000 sits below high
// 0x3000.
inline constexpr std::uint32_t security_mandatory_low_rid = 0x1000;
inline constexpr std::uint32_t security_mandatory_medium_rid = 0x2000;
inline constexpr std::uint32_t security_mandatory_high_rid = 0x3000;
inline constexpr std::uint32_t security_mandatory_system_rid = 0x4000;

// Placement: a sizing border, a maximize box, and what WM_NCHITTEST answers on a resizable window's
// border (HTLEFT ... HTBOTTOMRIGHT).
inline constexpr std::uint32_t ws_thickframe = 0x00040000u;
inline constexpr std::uint32_t ws_maximizebox = 0x00010000u;
// ht_client marks the ordinary client area. The ht_left to ht_bottomright answers make the system
// treat a point as a resizing border.
inline constexpr std::intptr_t ht_client = 1;
inline constexpr std::intptr_t ht_left = 10;
inline constexpr std::intptr_t ht_right = 11;
inline constexpr std::intptr_t ht_top = 12;
inline constexpr std::intptr_t ht_topleft = 13;
inline constexpr std::intptr_t ht_topright = 14;
inline constexpr std::intptr_t ht_bottom = 15;
inline constexpr std::intptr_t ht_bottomleft = 16;
inline constexpr std::intptr_t ht_bottomright = 17;

// DPI awareness
inline constexpr DpiContext dpi_awareness_context_per_monitor_aware_v2 = -4;
// PROCESS_DPI_AWARENESS
inline constexpr std::uint32_t process_dpi_unaware = 0;
// These are the answers of GetProcessDpiAwareness, which arrive as std::uint32_t.
inline constexpr std::uint32_t process_system_dpi_aware = 1;
inline constexpr std::uint32_t process_per_monitor_dpi_aware = 2;

// FormatMessageW
inline constexpr std::uint32_t format_message_ignore_inserts = 0x0200;
// format_message_from_system must be set, because FormatMessageW is called with no message source.
inline constexpr std::uint32_t format_message_from_system = 0x1000;

// Registry. The predefined keys are sign-extended 32-bit values, as the system headers cast them.
inline constexpr HKey hkey_current_user = static_cast<std::int32_t>(0x80000001u);
inline constexpr HKey hkey_local_machine = static_cast<std::int32_t>(0x80000002u);
inline constexpr std::uint32_t reg_option_non_volatile = 0;
// These are access rights for RegOpenKeyExW and RegCreateKeyExW.
inline constexpr std::uint32_t key_query_value = 0x0001;
inline constexpr std::uint32_t key_set_value = 0x0002;
inline constexpr std::uint32_t key_read = 0x20019;
inline constexpr std::uint32_t reg_none = 0;
// For reg_sz, the byte size includes the terminating null: a two-character string takes 6 bytes.
inline constexpr std::uint32_t reg_sz = 1;

// Files
inline constexpr std::uint32_t generic_read = 0x80000000u;
inline constexpr std::uint32_t generic_write = 0x40000000u;
// A handle opened with only file_append_data writes at the end of the file.
inline constexpr std::uint32_t file_append_data = 0x0004;
inline constexpr std::uint32_t file_share_read = 0x0001;
inline constexpr std::uint32_t file_share_write = 0x0002;
// file_share_delete lets another handle rename or delete the file while it stays open.
inline constexpr std::uint32_t file_share_delete = 0x0004;
// create_new fails with error_file_exists when the file is there, and create_always truncates an
// existing file. open_always opens the file or creates it, and truncate_existing needs the file to
// exist.
inline constexpr std::uint32_t create_new = 1;
inline constexpr std::uint32_t create_always = 2;
inline constexpr std::uint32_t open_existing = 3;
inline constexpr std::uint32_t open_always = 4;
inline constexpr std::uint32_t truncate_existing = 5;
inline constexpr std::uint32_t file_attribute_directory = 0x0010;
inline constexpr std::uint32_t file_attribute_normal = 0x0080;
// GetFileAttributesW answers this value, all bits set, when it fails.
inline constexpr std::uint32_t invalid_file_attributes = 0xFFFFFFFFu;
inline constexpr std::uint32_t movefile_replace_existing = 0x0001;
// movefile_write_through makes MoveFileExW return only after the move has reached the disk.
inline constexpr std::uint32_t movefile_write_through = 0x0008;
inline constexpr std::uint32_t kf_flag_default = 0;
// max_path counts UTF-16 units, including the terminating null.
inline constexpr std::uint32_t max_path = 260;

// Win32 error codes
inline constexpr std::uint32_t error_success = 0;
// These codes are turned into errors with WinError::from_win32.
inline constexpr std::uint32_t error_file_not_found = 2;
inline constexpr std::uint32_t error_path_not_found = 3;
inline constexpr std::uint32_t error_access_denied = 5;
inline constexpr std::uint32_t error_invalid_handle = 6;
inline constexpr std::uint32_t error_not_enough_memory = 8;
inline constexpr std::uint32_t error_file_exists = 80;
inline constexpr std::uint32_t error_invalid_parameter = 87;
// error_timeout is the code SendMessageTimeoutW is given when a time-out leaves the last error at
// 0.
inline constexpr std::uint32_t error_timeout = 1460;
// A size probe answers error_insufficient_buffer, with the size it needs.
inline constexpr std::uint32_t error_insufficient_buffer = 122;
inline constexpr std::uint32_t error_proc_not_found = 127;
inline constexpr std::uint32_t error_already_exists = 183;
inline constexpr std::uint32_t error_invalid_window_handle = 1400;
// RegisterHotKey fails with this code when another registration already holds the combination.
inline constexpr std::uint32_t error_hotkey_already_registered = 1409;

// HRESULTs
inline constexpr std::uint32_t e_notimpl = 0x80004001u;
inline constexpr std::uint32_t e_fail = 0x80004005u;
inline constexpr std::uint32_t e_invalidarg = 0x80070057u;

}  // namespace lattiro::win

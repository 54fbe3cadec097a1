#pragma once
// Identities and dispatch ids of the kxcom test module, shared by the module and its tests.
#include "kx/kxcom.h"

namespace kxcomtest {

// libkxcom_testobj.so: takes the host's hooks.
inline constexpr kxcom::Guid kClsid = kxcom::GuidLiteral("{FAE6E157-7EC5-4038-BED6-8CDFC07C4EC6}");
inline constexpr const char* kProgId = "KxcomTest.Object.1";
// libkxcom_testobj_nohooks.so: the same class without hooks, under its own identity.
inline constexpr kxcom::Guid kClsidNoHooks = kxcom::GuidLiteral("{628EE112-892C-4E50-BF7D-4C396053FA80}");
inline constexpr const char* kProgIdNoHooks = "KxcomTest.NoHooks.1";

inline constexpr kxcom::Guid kIid = kxcom::GuidLiteral("{ABC4F8B7-90BC-4707-BCF6-6AEE2818414E}");
inline constexpr kxcom::Guid kEventsIid = kxcom::GuidLiteral("{4AD10277-F044-4EB4-92CA-46A49D351DC6}");

enum Dispid : kxcom::DISPID {
    kAsk = 1,     // method (BSTR text) -> long: a Yes/No message through the dialog service
    kValue = 2,   // put-only long: fires Changed(value, "值<value>"), then keeps the text the sinks left
    kText = 3,    // read-write BSTR
    kNow = 4,     // read-only double: kx::Now()
    kPrinter = 5, // read-only BSTR: kx::Printers().DefaultPrinterName()
    kFail = 6,    // method (long kind): throws the kind's exception
    kMix = 7,     // method (short, long, BOOL, OLE_COLOR, BSTR, IDispatch*) -> BSTR: its arguments as text
};

inline constexpr kxcom::DISPID kChanged = 1; // event (long value, BSTR* text)

} // namespace kxcomtest

// The conditions the expansions write: see targets.h.
#include "blocks/targets.h"

namespace welm {

namespace {

// The terms of the targets whose thread identity is 32 bits.
constexpr Condition narrow_thread_terms() {
  Condition c;
  // Both calls add to the same condition, so it ends up with the terms of the Windows targets and
  // those of the narrow POSIX ones.
  c.add_terms([](const Target& t) { return t.threads == ThreadFunctions::Windows; });
  c.add_terms([](const Target& t) { return t.threads == ThreadFunctions::NarrowPosix; });
  return c;
}

}  // namespace

// The predicate accepts every target, so being in the table is what makes a target supported.
constexpr Condition kSupportedTargets = target_terms([](const Target&) { return true; });
// An empty `numbered` is what marks a target as unordered; no platform is named here.
constexpr Condition kUnorderedTargets =
    targets_condition([](const Target& t) { return t.numbered.empty(); });
constexpr Condition kCxaAtexitTargets =
    targets_condition([](const Target& t) { return t.exit == ExitRegistration::CxaAtexit; });
// This compares the same field as kCxaAtexitTargets, so no target is in both, and one with another
// `exit` value is in neither.
constexpr Condition kNoExitTargets =
    targets_condition([](const Target& t) { return t.exit == ExitRegistration::NoExit; });
constexpr Condition kTextSectionTargets =
    targets_condition([](const Target& t) { return t.text == TextSections::StartupAndExit; });
constexpr Condition kEveryExportTargets =
    targets_condition([](const Target& t) { return t.calls == ConstructorCalls::EveryExport; });
constexpr Condition kSingleThreadTargets =
    targets_condition([](const Target& t) { return t.threads == ThreadFunctions::Single; });
constexpr Condition kWindowsThreadTargets =
    targets_condition([](const Target& t) { return t.threads == ThreadFunctions::Windows; });
// Windows targets count here as well as in kWindowsThreadTargets, so the two conditions overlap
// and cannot serve as alternatives.
constexpr Condition kNarrowThreadTerms = narrow_thread_terms();

}  // namespace welm

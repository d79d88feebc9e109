#pragma once
// Completing the static registration. Static initialisation only registers
// (type records, pools, property sets); the framework engine's constructor
// then calls CompleteRegistration, which numbers and links the types, lets
// every property set take in its bases' declarations and gives every
// recurrent pool its first block. Calls after the first do nothing.
namespace quarn {

void CompleteRegistration();
bool IsRegistrationComplete();

}  // namespace quarn

/*
 * Checks what static initialisation leaves behind and what CompleteRegistration adds to it. The
 * checks run in child processes, because a test run earlier in this process may already have
 * completed the registration, which cannot be taken back. The threadsafe death test style starts
 * the program anew, so the child has gone through static initialisation and nothing more. A failed
 * check leaves with its own exit code, which tells the checks of one child apart.
 */
#include "ui/core/detail/Registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ui/core/detail/Memory.h"
#include "ui/core/detail/Object.h"
#include "ui/core/detail/Property.h"
#include "ui/core/detail/TypeInfo.h"
#include "ui/core/detail/UserData.h"

namespace {

using quarn::MemoryPoolImpl;
using quarn::TypeInfo;

[[noreturn]] void CheckRegistrationInAFreshProcess() {
    // Before completion: the types are in the table, the root in
    // cell 0; the pools are listed, recurrent ones active and empty.
    if (TypeInfo::GetTypeByIndex(0) != TypeInfo::Root()) std::exit(10);
    // Counting starts at 1 because cell 0 holds the root. The strings are the names the records
    // report, so the value types share one name and are told apart by count alone.
    int valueTypes = 0, voidType = 0;
    for (uint32_t i = 1; i < TypeInfo::GetTypeCount(); ++i) {
        const char* name = TypeInfo::GetTypeByIndex(static_cast<uint8_t>(i))->GetName();
        valueTypes += std::strcmp(name, "SpecificType<ClassType>") == 0;
        voidType += std::strcmp(name, "SpecificType<void>") == 0;
    }
    if (valueTypes != 24 || voidType != 1) std::exit(11);
    int recurrent = 0;
    for (MemoryPoolImpl* pool = MemoryPoolImpl::GetFirstPool(); pool; pool = pool->GetNext()) {
        // Zero elements per block marks a pool that is not recurrent: it must be inactive and keep
        // one block.
        if (pool->GetElementsPerBlock() == 0) {
            if (pool->IsActive() || pool->GetKeepBlocks() != 1) std::exit(12);
            continue;
        }
        ++recurrent;
        if (!pool->IsActive() || pool->GetBlockCount() != 0 || pool->GetElementsPerBlock() != 32) std::exit(13);
    }
    if (recurrent != 26) std::exit(14);
    if (quarn::NamedObject::PropertySetOfNamedObject().GetCount() != 1) std::exit(15);
    if (quarn::IsRegistrationComplete()) std::exit(16);

    quarn::CompleteRegistration();
    quarn::CompleteRegistration();  // a second call does nothing
    for (MemoryPoolImpl* pool = MemoryPoolImpl::GetFirstPool(); pool; pool = pool->GetNext())
        if (pool->GetElementsPerBlock() != 0 && pool->GetBlockCount() < 1) std::exit(17);
    if (!TypeInfo::IsTypeTableReady() || !quarn::IsRegistrationComplete()) std::exit(18);
    // Before completion or after, a typed value comes from its pool.
    quarn::RefPtr<quarn::AnonymousType> value(new quarn::SpecificType<int>(1));
    if (!quarn::SpecificType<int>::s_Pool.Owns(value.Get())) std::exit(19);
    // std::exit does not destroy local objects, so the value is released by hand first.
    value = nullptr;
    std::exit(0);
}

TEST(StaticRegistration, EverythingIsRegisteredBeforeMainAndCompletedOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckRegistrationInAFreshProcess(), ::testing::ExitedWithCode(0), "");
}

TEST(StaticRegistration, AValueBeforeCompletionTakesTheFirstBlockOnDemand) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The inner braces release the value before std::exit, which would skip its destructor.
    EXPECT_EXIT(
        {
            if (quarn::SpecificType<int>::s_Pool.GetBlockCount() != 0) std::exit(10);
            {
                quarn::RefPtr<quarn::AnonymousType> value(new quarn::SpecificType<int>(1));
                if (quarn::SpecificType<int>::s_Pool.GetBlockCount() != 1) std::exit(11);
                if (!quarn::SpecificType<int>::s_Pool.Owns(value.Get())) std::exit(12);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace

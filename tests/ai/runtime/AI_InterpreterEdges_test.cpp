// Programs at the edges where the interpreter's quick handling of leaves,
// operators on leaves and assignments into the value stack must give way to
// the full evaluation: the last word of the stack, the last word of the
// program, the nesting limit. Each either runs to the given result or stops
// with the full path's one message, and the next run works.
#include <cstring>
#include <string>

#include "tests/ai/runtime/InterpreterKit.h"
#include "tests/kit/Kit.h"

using interpreterkit::AiEngineTest;

namespace {

// These short names keep the one-line programs below readable and narrow the type constants to the
// byte the node writer takes.
constexpr uint8_t kEdgeS32 = AI_k_TypeS32, kEdgeFloat = AI_k_TypeFloat, kEdgeVector = AI_k_TypeVector;
// Local offsets in the programs are bytes while Case::locals counts words, so the stack's size is
// needed in both units.
constexpr int32_t kEdgeStackBytes = int32_t(AI_k_ValueStackWords * sizeof(AI_Word));

// n expression nodes around 2 + 3 computed on leaves.
void EdgeNestedSum(AiNodeWriter& w, int n) {
    // A node of kind 28 wraps the expression that follows it, so n raises the depth at which the
    // addition runs and leaves its result at 5. The cases use this to put the same sum at 198
    // wrappers, which still runs, and at 199, which is refused.
    for (int i = 0; i < n; ++i) w.Node(0, 28);
    w.Binary(1, kEdgeS32, kEdgeS32);
    w.Int(2);
    w.Int(3);
}

class AiInterpreterEdgesTest : public AiEngineTest {};

// A case writes one program, runs it with its number of local words, and checks either the top
// word or the error line. Then a plain sum runs on the same engine, which shows that a stopped run
// leaves nothing behind to disturb the next.
TEST_F(AiInterpreterEdgesTest, QuickPathsGiveWayAtTheEdges) {
    struct Case {
        const char* name;
        // The lambdas in the table capture nothing, which is what lets them convert to this plain
        // function pointer.
        void (*write)(AiNodeWriter&);
        // Passed to Run as the words taken by locals. A count near the stack's capacity leaves
        // little room for operands: capacity - 2 holds both operands of 2 + 3, capacity - 1 holds
        // the first and overflows on the second.
        uint32_t locals;
        const char* message;   // null: the run ends with 'top' on the stack, or nothing when 'words' is 0
        int32_t top = 0;
        size_t words = 1;
    };
    const Case cases[] = {
        {"sum with room for both operands", [](AiNodeWriter& w) { EdgeNestedSum(w, 0); }, AI_k_ValueStackWords - 2,
         nullptr, 5},
        {"sum with room for one operand", [](AiNodeWriter& w) { EdgeNestedSum(w, 0); }, AI_k_ValueStackWords - 1,
         "overflow"},
        {"vector times float with no room for the float",
         [](AiNodeWriter& w) { w.Binary(3, kEdgeVector, kEdgeFloat); w.Local(kEdgeVector, 0); w.Float(2); },
         AI_k_ValueStackWords - 3, "overflow"},
        {"vector local ending at the stack's end",
         [](AiNodeWriter& w) { w.Binary(14, kEdgeVector, kEdgeVector); w.Local(kEdgeVector, kEdgeStackBytes - 12);
                               // Twelve bytes from end - 12 finish exactly at the stack's end, so
                               // the reads are allowed. Both operands name the same zeroed vector,
                               // hence operator 14, equality, gives 1.
                               w.Local(kEdgeVector, kEdgeStackBytes - 12); },
         8, nullptr, 1},
        {"vector local past the stack's end",
         [](AiNodeWriter& w) { w.Binary(3, kEdgeVector, kEdgeFloat); w.Local(kEdgeVector, kEdgeStackBytes - 8);
                               // From end - 8 the x and y floats still lie in the stack and z does
                               // not, so checking the start address alone would let this read
                               // through.
                               w.Float(2); },
         8, "outside its block"},
        {"right operand's value word past the program",
         [](AiNodeWriter& w) { w.Binary(1, kEdgeS32, kEdgeS32); w.Int(2); w.Node(kEdgeS32, 1, 0); }, 8,
         "outside its program"},
        {"condition missing at the program's end", [](AiNodeWriter& w) { w.Node(0, 23, 2); }, 8, "outside its program"},
        {"operator on leaves just inside the nesting limit", [](AiNodeWriter& w) { EdgeNestedSum(w, 198); }, 8,
         nullptr, 5},
        {"operator on leaves just past the nesting limit", [](AiNodeWriter& w) { EdgeNestedSum(w, 199); }, 8,
         "nested too deep"},
        {"division by zero in a condition",
         [](AiNodeWriter& w) { w.Node(0, 23, 5); w.Binary(4, kEdgeS32, kEdgeS32); w.Int(1); w.Int(0); }, 8,
         "division by zero"},
        {"integer into the stack's last word",
         [](AiNodeWriter& w) { w.Assign(1, kEdgeS32); w.Local(kEdgeS32, kEdgeStackBytes - 4, true); w.Int(5);
                               w.Local(kEdgeS32, kEdgeStackBytes - 4); },
         8, nullptr, 5},
        {"integer through a stack word past the stack's end",
         [](AiNodeWriter& w) { w.Assign(1, kEdgeS32); w.UInt(AI_k_StackWordTag | uint32_t(kEdgeStackBytes - 2));
                               // The address itself is inside the stack, but four bytes from end -
                               // 2 would reach two bytes past it. The check must cover the width
                               // of the value as well.
                               w.Int(3); },
         8, "outside the program's variables"},
        {"float through a stack word past the stack's end",
         [](AiNodeWriter& w) { w.Assign(2, kEdgeFloat); w.UInt(AI_k_StackWordTag | uint32_t(kEdgeStackBytes - 2));
                               w.Float(1); },
         8, "outside the program's variables"},
        {"vector through a stack word reaching past the stack's end",
         [](AiNodeWriter& w) { w.Assign(1, kEdgeVector, kEdgeVector);
                               w.UInt(AI_k_StackWordTag | uint32_t(kEdgeStackBytes - 8)); w.Vector(1, 2, 3); },
         8, "outside the program's variables"},
        {"add-assign dividing by zero leaves the local",
         [](AiNodeWriter& w) { w.Assign(5, kEdgeS32); w.Local(kEdgeS32, 0, true); w.Int(0); }, 8, "division by zero"},
    };
    for (const Case& c : cases) {
        kit::DbgCapture capture;
        AiNodeWriter w;
        c.write(w);
        // Run keeps the contents of the locals, so values of an earlier case would survive. The
        // vector comparison and the check that local 0 is still 0 both need a zeroed stack.
        std::memset(e->m_pulStackBase, 0, AI_k_ValueStackWords * sizeof(AI_Word));
        const std::vector<AI_Word> out = Run(w, c.locals);
        if (c.message) {
            EXPECT_TRUE(stoppedOnFault) << c.name;
            EXPECT_TRUE(capture.contains(DBG_k_Error, c.message)) << c.name;
            // A second line would mean that the quick handling reported the fault too before
            // giving way to the full evaluation.
            EXPECT_EQ(capture.lines(DBG_k_Error).size(), 1u) << c.name;
            EXPECT_EQ(Local<int32_t>(0), 0) << c.name;   // nothing written on the way
        } else {
            EXPECT_FALSE(stoppedOnFault) << c.name;
            // Must be an ASSERT, because out.back() on an empty vector is undefined.
            ASSERT_EQ(out.size(), c.words) << c.name;
            EXPECT_EQ(int32_t(out.back()), c.top) << c.name;
        }
        // Runs with the default local count, so a nearly full stack or a deep nesting level left
        // by the case would show here.
        AiNodeWriter good;
        good.Binary(1, kEdgeS32, kEdgeS32);
        good.Int(2);
        good.Int(3);
        const std::vector<AI_Word> next = Run(good);
        EXPECT_FALSE(stoppedOnFault) << c.name;
        ASSERT_EQ(next.size(), 1u) << c.name;
        EXPECT_EQ(int32_t(next[0]), 5) << c.name;
    }
}

}  // namespace

// The input object with its Create only, for tests that set the verb states themselves: its
// per-frame update would put the keyboard's states over theirs.
#include "game/ksl/ksl.h"

void ksl_Object_input_obj_Create_0(CInstance* self, CInstance* other);

KSL_OBJECT_EVENT(verbs_by_test_input_obj, Create, 0)
{
    ksl_Object_input_obj_Create_0(c.selfInstance(), c.otherInstance());
}

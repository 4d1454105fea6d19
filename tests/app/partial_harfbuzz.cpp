// A library that calls itself libharfbuzz.so.0 but has only the first of the HarfBuzz functions
// the kerning calls, as an old or broken installation might: the tool must not use it, and
// says which function it lacks.
#include <cstddef>

extern "C" {

struct hb_blob_t;

// HarfBuzz's contract for a blob it cannot make: destroy is called on user_data, null returned.
hb_blob_t* hb_blob_create_or_fail(const char* /*data*/, unsigned /*length*/, int /*mode*/,
                                  void* user_data, void (*destroy)(void*)) {
    if (destroy) destroy(user_data);
    return nullptr;
}

}  // extern "C"

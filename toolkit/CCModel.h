#pragma once
#include <cstdint>
#include <string>

namespace toolkit {

class CCPageObject;

// A preference as a control sees it: an integer, a float, or another kind
// that controls do not read. `None` when no preference has the id.
struct CCPreferenceValue {
    enum Kind { None, Integer, Float, Other };
    Kind kind = None;
    int32_t integer = 0;
    float real = 0.0f;
};

// The owner of the program's parameters as the page tree sees it: objects
// whose id is a parameter index become that parameter's view when added.
// The lookups answer "no parameter" by default: a program without a
// parameter table leaves them alone.
class CCModel {
public:
    virtual ~CCModel() = default;
    virtual uint32_t ParameterCount() const = 0;
    virtual void RegisterView(uint32_t index, CCPageObject* view) = 0;

    // The normalised value (0..1) of parameter `index`; false when there is
    // no such parameter.
    virtual bool ParameterValue(uint32_t /*index*/, float& /*out*/) const { return false; }
    // The parameter's text as it is shown; false when there is none.
    virtual bool ParameterDisplayText(uint32_t /*index*/, std::string& /*out*/) const { return false; }
    // The parameter's own reading of a typed text; false when there is none.
    virtual bool ParameterFromText(uint32_t /*index*/, const char* /*text*/, float& /*out*/) const { return false; }
    // The preference with this id in the program's preference store.
    virtual CCPreferenceValue Preference(uint32_t /*id*/) const { return {}; }
};

} // namespace toolkit

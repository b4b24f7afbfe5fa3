#pragma once
#include <cstdint>

namespace toolkit {

class CCPageObject;

// The owner of the program's parameters as the page tree sees it: objects
// whose id is a parameter index become that parameter's view when added.
class CCModel {
public:
    virtual ~CCModel() = default;
    virtual uint32_t ParameterCount() const = 0;
    virtual void RegisterView(uint32_t index, CCPageObject* view) = 0;
};

} // namespace toolkit

// Parameter translators: a side-panel control judges "changed" and performs "reset" against
// the reference value of its parameter, which is stored in another type than the control's
// value. A translator reads the stored value through its pointer each time it is asked and
// hands it over in the control's type; nothing is cached, nothing is owned, so new defaults
// written to the storage show at the next call.
//
// Conversions: a flag gives the byte it is stored in (1 for true, 0 for false); an unsigned
// number gives the same 32 bits as a signed int; an enumeration gives its numeric value;
// other numbers convert as C++ converts them.
#pragma once

#include <cstring>
#include <type_traits>

namespace brelka {

class BaseClassWithVirtualDestructor {
public:
    virtual ~BaseClassWithVirtualDestructor() = default;
};

template <typename ControlT>
class BaseParamTranslator : public BaseClassWithVirtualDestructor {
public:
    // The current reference value in the control's type.
    virtual ControlT controlValue() const = 0;
};

template <typename ParamT, typename ControlT>
class ParamTranslator : public BaseParamTranslator<ControlT> {
public:
    // `parameter` must outlive the translator (a defaults record or a page's global).
    explicit ParamTranslator(const ParamT* parameter) : parameter_(parameter) {}

    // A translator without storage answers the control type's zero.
    ControlT controlValue() const override {
        if (parameter_ == nullptr) return ControlT();
        if constexpr (std::is_same_v<ParamT, bool>) {
            // The byte as stored: a flag written by other code may hold any byte value, and
            // reading it as a bool would be undefined.
            unsigned char byte = 0;
            std::memcpy(&byte, parameter_, sizeof byte);
            return static_cast<ControlT>(byte);
        } else if constexpr (std::is_enum_v<ParamT>) {
            return static_cast<ControlT>(static_cast<std::underlying_type_t<ParamT>>(*parameter_));
        } else if constexpr (std::is_unsigned_v<ParamT> && std::is_signed_v<ControlT> &&
                             std::is_integral_v<ControlT> && sizeof(ParamT) == sizeof(ControlT)) {
            ControlT bits;
            std::memcpy(&bits, parameter_, sizeof bits);
            return bits;
        } else {
            return static_cast<ControlT>(*parameter_);
        }
    }

    const ParamT* parameter() const { return parameter_; }

private:
    const ParamT* parameter_;
};

}  // namespace brelka

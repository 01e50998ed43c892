// Variant: the common base of the profile and preset variants, the numbered alternatives of
// a task's noise profile and filter settings that the user compares. It carries the number,
// the comparing flag and the texts that name a variant in the editor. The derived classes
// inherit from the toolkit's object class first and from Variant second.
#pragma once

#include <QString>

#include <cstdint>

namespace brelka {

class Variant {
public:
    virtual ~Variant();

    // The full copy (mode 1) takes the other variant's number; other modes change nothing.
    void copyNumberFrom(const Variant& other, int mode);

    // "Variant #12" (translated).
    QString variantName() const;
    // "#12".
    QString variantTag() const;
    // "Variant #12" or "variant #12", for use inside sentences.
    QString variantPhrase(bool capitalised) const;

    // The number shown to the user.
    int64_t number = 1;
    // 1 while the variant shows another variant's content for comparison.
    uint8_t comparing = 0;
};

}  // namespace brelka

// How a filter pass learns that the user asked to stop. The filter instance implements it;
// passes ask it once per pyramid level and stop at the first true answer.
#pragma once

namespace brelka {

class CancellationSource {
public:
    // True once the task was cancelled (the answer stays true for the rest of the job).
    virtual bool cancelRequested() = 0;
    virtual ~CancellationSource() = default;
};

}  // namespace brelka

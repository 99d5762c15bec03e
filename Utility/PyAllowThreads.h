// Letting other Python threads run during native work.
#pragma once

#include "platform/binding/PythonApi.h"

/// Releases the interpreter lock for its scope when the calling thread holds it, and otherwise does nothing; so
/// scopes may nest. Nothing inside the scope may touch a Python object.
class CPyAllowThreads
{
public:
    CPyAllowThreads() : m_pSavedState(ThreadHoldsGIL() ? PyEval_SaveThread() : nullptr) {}
    CPyAllowThreads(const CPyAllowThreads&) = delete;
    CPyAllowThreads& operator=(const CPyAllowThreads&) = delete;

    ~CPyAllowThreads()
    {
        if (m_pSavedState)
            PyEval_RestoreThread(m_pSavedState);
    }

    static bool ThreadHoldsGIL()
    {
        // The function itself is null in a process without Python.
        const PyThreadState* pState = PyGILState_GetThisThreadState ? PyGILState_GetThisThreadState() : nullptr;
        return pState && pState == _PyThreadState_Current;
    }

private:
    PyThreadState* m_pSavedState;
};

/// Runs `work` with the interpreter lock released and passes its answer on.
template <class Work>
auto WithoutInterpreterLock(Work&& work)
{
    const CPyAllowThreads allowThreads;
    return work();
}

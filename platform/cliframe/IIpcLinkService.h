// An optional second inter-process link the frame may hand to the manager. Slot order fixed.
// This frame offers none; the interface exists for the modules that ask for it.
#pragma once

struct IIpcLinkService {
    virtual int Send(int id, const void* data, int length) = 0;
    virtual bool Remove(int id) = 0;
    virtual int Query() = 0;
    virtual bool Has(int id) = 0;
    virtual void Close(int id) = 0;

protected:
    ~IIpcLinkService() = default;
};

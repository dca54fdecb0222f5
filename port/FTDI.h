// The FTDI port: CPort over the D2XX library, loaded at run time.
#pragma once

#include "platform/BaseTypes.h"
#include "port/Port.h"

// The D2XX library's status code, which the port's states are (port/private/D2xx.h has the rest
// of the library's types).
typedef DWORD FT_STATUS;

// States 0..19 are the library's FT_STATUS values; this one is the port's own.
enum
{
    FTDI_LIBRARY_ERROR = 20,
    FTDI_STATE_COUNT = 21
};

class CStatusFTDI : public CStatus
{
public:
    CStatusFTDI(unsigned int nId, const char* pszName, unsigned int nCount,
                const char* const* pszStateTexts);
    CStatusFTDI(const CStatusFTDI& other) = default;
    CStatusFTDI& operator=(const CStatusFTDI& other) = default;
    ~CStatusFTDI() override;

    // The FTDI state texts, one table for the whole program. Entry FTDI_LIBRARY_ERROR is the
    // message slot: it points at the latest library message of any FTDI port, null until then.
    static const char* s_pszTexts[FTDI_STATE_COUNT];
};

class CFTDI : public CPort
{
public:
    CFTDI();
    // Neither closes the device nor unloads the library: the owner calls Close first.
    ~CFTDI() override;
    CFTDI(const CFTDI&) = delete;
    CFTDI& operator=(const CFTDI&) = delete;

    int Init() override;
    int IsInit() override;
    int ListDevices(void* pArg1, void* pArg2, DWORD dwFlags) override;
    int Open(int nNumber) override;
    int OpenEx(void* pArg, DWORD dwFlags) override;
    int Close() override;
    int Read(BYTE* pBuffer, DWORD dwCount, DWORD* pdwRead) override;
    int Write(const BYTE* pBuffer, DWORD dwCount, DWORD* pdwWritten) override;
    int ResetDevice() override;
    int ResetPort() override;
    int Purge(DWORD dwFlags) override;
    int SetTimeouts(DWORD dwReadTimeout, DWORD dwWriteTimeout) override;
    int GetQueueStatus(DWORD* pdwCount) override;
    int SetUSBParameters(DWORD dwInSize, DWORD dwOutSize) override;
    int SetBaudRate(int nIndex) override;
    int SetDataCharacteristics(BYTE nDataBits, int nStopBits, int nParity) override;
    CStatus* GetStatus() override;
    DWORD GetQuietTimeUs() override;
    DWORD GetReplyWindowUs() override;

    enum
    {
        BAUD_RATE_COUNT = 9,
        // The latency timer FTDI's chips start with, for a library that cannot tell.
        DEFAULT_LATENCY_MS = 16
    };
    // Rates by SetBaudRate's index.
    static const DWORD s_dwBaudRates[BAUD_RATE_COUNT];

protected:
    // State := status; 1 for FT_OK, else 0.
    int SetFtStatus(FT_STATUS status);
    // State := FTDI_LIBRARY_ERROR with pszText (a static string) in the shared slot; returns 0.
    int SetLibraryError(const char* pszText);

    // The library's part: the module (m_hLibrary, null until Init loads it), the entry points
    // (m_pfnListDevices to m_pfnSetDataCharacteristics, and m_pfnGetLatencyTimer where the
    // library has it) and the open device (m_hPort), in types only the port's source sees
    // (port/private/FTDIPrivate.h). It lives in m_PrivateStore, inside the object, so that making
    // a port allocates nothing more and cannot fail.
    struct CPrivate;
    CPrivate* m_pPrivate;
    CStatusFTDI m_Status;
    // What the quiet time is made of: the rate and character size set (the chip's own until
    // then, which may be as slow as 9600 baud), and the latency timer, asked once per open.
    DWORD m_dwBaudRate;
    DWORD m_dwCharBits;
    DWORD m_dwLatency;
    bool m_bLatencyKnown;

private:
    // Asks the latency timer once per open.
    void KnowLatency();
    // Looks one function up into its entry point; on failure reports pszCantFind.
    template <typename TFunction>
    int Find(TFunction& pfnEntry, const char* pszName, const char* pszCantFind);

    enum
    {
        PRIVATE_SIZE = 17 * sizeof(void*) // the module, fifteen entry points, the device
    };
    alignas(void*) unsigned char m_PrivateStore[PRIVATE_SIZE];
};

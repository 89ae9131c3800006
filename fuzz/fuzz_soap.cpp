// The signing service's answers: the first byte picks the class, the rest is
// the document. What reads without an error must write and read back alike.

#include "identity/soap/DigidocService_2_3.h"
#include "identity/soap/SoapError.h"
#include "identity/soap/SoapXml.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace tamme::identity::soap;

namespace {

template <class T>
void readAndRewrite(const QByteArray& xml)
{
    std::unique_ptr<T> object;
    try {
        object = fromXml<T>(xml);
    } catch (const SoapTypeError&) {
        return;  // a malformed document is a clear error
    }
    const QByteArray written = toXml(*object);
    try {
        if (toXml(*fromXml<T>(written)) != written)
            std::abort();
    } catch (const SoapTypeError&) {
        std::abort();  // what we wrote ourselves must read back
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = (RegisterDigidocServiceTypes(), true);
    (void)registered;
    if (size == 0)
        return 0;
    const QByteArray xml(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 6) {
    case 0:
        readAndRewrite<SignedDocInfo>(xml);
        break;
    case 1:
        readAndRewrite<SignatureInfo>(xml);
        break;
    case 2:
        readAndRewrite<TstInfo>(xml);
        break;
    case 3:
        readAndRewrite<DataFileData>(xml);
        break;
    case 4:
        readAndRewrite<Error>(xml);
        break;
    default:
        readAndRewrite<SignatureModule>(xml);
        break;
    }
    return 0;
}

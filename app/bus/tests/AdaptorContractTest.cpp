/*
 * Checks, through Qt's meta-object data, that each D-Bus adaptor declares exactly the interface
 * name, slots or properties that the shared bus contract lists. A renamed, missing or extra member
 * fails this test, which would otherwise only surface as a mismatch between the two sides of the
 * bus.
 */
#include <gtest/gtest.h>

#include <QMetaClassInfo>
#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <set>
#include <string>

#include "bus/AppBusObject.h"
#include "lumelo/contract/BusNames.h"

namespace lumelo {
namespace {

// Qt's adaptors need the interface, member and property names as literals and
// identifiers; this keeps them equal to the contract the other side uses.
std::string interfaceOf(const QMetaObject& meta) {
    // Reads the value Q_CLASSINFO attached under the "D-Bus Interface" key.
    return meta.classInfo(meta.indexOfClassInfo("D-Bus Interface")).value();
}

std::set<std::string> propertiesOf(const QMetaObject& meta) {
    std::set<std::string> names;
    // Starting at propertyOffset skips the properties inherited from QDBusAbstractAdaptor and
    // QObject, such as objectName, so only the adaptor's own Q_PROPERTY names are compared.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        names.insert(meta.property(i).name());
    }
    return names;
}

std::set<std::string> slotsOf(const QMetaObject& meta) {
    std::set<std::string> names;
    // methodOffset likewise leaves out inherited methods; signals and plain methods are dropped,
    // and name() carries no parameter list, so overloads collapse into one name.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Slot) {
            names.insert(meta.method(i).name().toStdString());
        }
    }
    return names;
}

// Turns a fixed array of names from the contract into a set, so the comparison ignores order.
template <std::size_t N>
std::set<std::string> namesOf(const char* const (&names)[N]) {
    return {std::begin(names), std::end(names)};
}

// The Application adaptor is checked by its slots, the Light and Agents adaptors by their
// properties; comparing whole sets fails on an extra name as well as a missing one.
TEST(AdaptorContract, InterfacesMembersAndPropertiesMatchTheContract) {
    EXPECT_EQ(interfaceOf(ApplicationAdaptor::staticMetaObject), bus::applicationInterface);
    EXPECT_EQ(
        slotsOf(ApplicationAdaptor::staticMetaObject),
        (std::set<std::string>{bus::activateMember, bus::openMember, bus::activateActionMember}));
    EXPECT_EQ(interfaceOf(LightAdaptor::staticMetaObject), bus::lightInterface);
    EXPECT_EQ(propertiesOf(LightAdaptor::staticMetaObject), namesOf(bus::lightProperties));
    EXPECT_EQ(interfaceOf(AgentsAdaptor::staticMetaObject), bus::agentsInterface);
    EXPECT_EQ(propertiesOf(AgentsAdaptor::staticMetaObject), namesOf(bus::agentsProperties));
}

}  // namespace
}  // namespace lumelo

# Creating a port by its kind; built for every target system.
chipwright_test(port_factory_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/PortFactoryTest.cpp LABELS port)

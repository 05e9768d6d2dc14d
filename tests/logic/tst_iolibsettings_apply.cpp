// test-labels: integration gui
// test-timeout: 300
#include <QtTest>

#include "framework/mirrorpair.h"
#include "framework/testenv.h"
#include "io/io.h"
#include "io/iocommon.h"
#include "logic/ui/iosettings.h"
#include "motion/items.h"
#include "motion/library/iolib.h"
#include "motion/library/library.h"
#include "motion/ui/library/iolibsettings.h"
#include "show/showdata.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include <memory>

// An IO entry edited in the library's IO entry editor, then applied to a
// show's IO device through the IO settings editor of the show's mirror:
// the back end's device holds the entry's datablocks and cells as edited.
class IOLibSettingsApplyTest : public QObject
{
    Q_OBJECT

private slots:
    // The hold on the devices lasts for the whole run and is given back in cleanupTestCase, so the
    // two calls belong together.
    void initTestCase()
    {
        TestEnv::keepThreadMessagesOutOfTestLog();
        MirrorPair::holdDevicesIdle();
    }
    void cleanupTestCase() { MirrorPair::releaseDevices(); }

    void editedEntryEndsOnTheBackEnd()
    {
        // Declared first and so destroyed last: the IO editor below is bound to a device of this
        // pair's mirror.
        std::unique_ptr<MirrorPair> pair = MirrorPair::create(MirrorPair::LogicModule);
        QVERIFY(pair);
        Items *back = pair->backEnd()->items();
        // Must be connected before addIo, or the new device would miss the handler and keep the
        // address it was created with.
        QObject::connect(back, &Items::ioAdded, pair.get(),
                         [](IO *io) { io->setInformation(IO::ColIp, QStringLiteral("127.0.0.1"), false); });
        IO *device = back->addIo(false);
        device->setInformation(IO::ColPort, 15040, false);
        // The mirror learns of the device later. The editor takes value(0) of this list further
        // down, which is null while the list is empty.
        QTRY_COMPARE_WITH_TIMEOUT(pair->mirror()->items()->ios()->size(), 1, 10000);

        // The entry, edited through the library's editor only.
        Library library;
        auto *entry = static_cast<IOLib *>(library.createOneLib(OneLib::IOLib));
        entry->setName(QStringLiteral("Desk"));
        IOLibSettings libEditor;
        libEditor.setLib(entry);
        auto *port = libEditor.findChild<QLineEdit *>("devicePort");
        port->setText("15041");
        // setText does not emit editingFinished, so the end of the edit is signalled by hand.
        emit port->editingFinished();
        auto *blocks = libEditor.findChild<QTableWidget *>("datablockTableWidget");
        auto *cells = libEditor.findChild<QTableWidget *>("cellTableWidget");
        libEditor.findChild<QPushButton *>("addDatablockButton")->click();
        libEditor.findChild<QPushButton *>("addDatablockButton")->click();
        QCOMPARE(blocks->rowCount(), 2);
        // Column 0 is the address and column 1 the register. Two different numbers, 40 and 7, make
        // swapped columns show up at the end.
        blocks->item(1, 0)->setText("40");
        blocks->item(1, 1)->setText("7");
        // The click selects the second datablock, so both cells added next belong to it and the
        // first datablock stays empty.
        emit blocks->itemClicked(blocks->item(1, 0));
        libEditor.findChild<QPushButton *>("addCellButton")->click();
        libEditor.findChild<QPushButton *>("addCellButton")->click();
        QCOMPARE(cells->rowCount(), 2);
        cells->item(0, 0)->setText("Lift position");
        cells->item(0, 1)->setText("mm");
        // Changing the index emits the combo's change signal, which is how the format reaches the
        // entry.
        qobject_cast<QComboBox *>(cells->cellWidget(1, 2))->setCurrentIndex(2); // int32
        const QUuid editedBlock = entry->datablockUuids().at(1);
        QCOMPARE(entry->cellUuids(editedBlock).size(), 2);

        // Applied to the show's device through the mirror's IO editor.
        IOSettings ioEditor(&library);
        ioEditor.setIO(pair->mirror()->items()->ios()->value(0));
        auto *select = ioEditor.findChild<QComboBox *>("librarySelect");
        // findText gives -1 for a missing text, and entry 0 is the "no match" line, so only a
        // result above 0 is a real entry.
        QTRY_VERIFY_WITH_TIMEOUT(select->findText("Desk") > 0, 5000);
        select->setCurrentIndex(select->findText("Desk"));
        // The port moves from 15040 to 15041 and the datablocks from none to two. Either could
        // arrive first, so both are awaited together, and the cells separately afterwards.
        QTRY_VERIFY_WITH_TIMEOUT(device->getDatablocks().size() == 2 &&
                                     device->getInformation(IO::ColPort).toInt() == 15041,
                                 15000);
        // Found by position: the entry's second datablock must be the device's second as well.
        const QUuid copy = device->getDatablocks().at(1);
        QTRY_COMPARE_WITH_TIMEOUT(device->getCells(copy).size(), 2, 10000);
        QCOMPARE(device->getDatablockInformation(IOCommon::ColAddress, copy).toInt(), 40);
        QCOMPARE(device->getDatablockInformation(IOCommon::ColRegister, copy).toInt(), 7);
        const QList<QUuid> copied = device->getCells(copy);
        QCOMPARE(device->getCellInformation(IOCommon::ColName, copy, copied.at(0)).toString(),
                 QStringLiteral("Lift position"));
        QCOMPARE(device->getCellInformation(IOCommon::ColUnit, copy, copied.at(0)).toString(),
                 QStringLiteral("mm"));
        QCOMPARE(device->getCellInformation(IOCommon::ColFormat, copy, copied.at(1)).toString(),
                 QStringLiteral("int32"));
        // Cells must land in their own datablock; the one left empty in the entry stays empty
        // here.
        QCOMPARE(device->getCells(device->getDatablocks().at(0)).size(), 0);
    }
};

// The editors are widgets and need the QApplication this macro creates.
QTEST_MAIN(IOLibSettingsApplyTest)
#include "tst_iolibsettings_apply.moc"

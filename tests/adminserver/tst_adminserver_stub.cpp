/*
 * Starts the administrator executable with the argument 1 and expects a refusal: normal exit, code
 * 3, silent standard output and a reason on standard error. The log must hold the argument.
 */
#include <QProcess>
#include <QtTest>

// Until the file server exists, the administrator program must never announce itself as ready.
class AdminServerStubTest : public QObject
{
    Q_OBJECT

private slots:
    void refusesToServe();
};

void AdminServerStubTest::refusesToServe()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TomlivarLog", "1");
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TOMLIVAR_BIN_DIR "/Tomlivar Administrator"), {"1"});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 3);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    QVERIFY(!process.readAllStandardError().isEmpty());

    QFile log(qEnvironmentVariable("XDG_DATA_HOME") + "/Tomlivar Administrator/Logs/AdministrativeTool.log");
    QVERIFY(log.open(QIODevice::ReadOnly));
    // The quotes keep a bare 1, say from a time, from passing the check.
    QVERIFY(log.readAll().contains("\"1\""));
}

QTEST_MAIN(AdminServerStubTest)
#include "tst_adminserver_stub.moc"

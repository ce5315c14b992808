<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>main</name>
    <message>
        <source>Source directory &lt;directory&gt;.</source>
        <translation>Исходная папка &lt;directory&gt;.</translation>
    </message>
    <message>
        <source>directory</source>
        <translation>папка</translation>
    </message>
    <message>
        <source>command</source>
        <translation>команда</translation>
    </message>
    <message>
        <source>output archive or dir</source>
        <translation>выходной архив или папка</translation>
    </message>
    <message>
        <source>The command &quot;%1&quot; needs a path.</source>
        <translation>Команде «%1» нужен путь.</translation>
    </message>
</context>
</TS>

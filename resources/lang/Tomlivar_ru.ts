<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>B</source>
        <translation>Б</translation>
    </message>
    <message>
        <source> Archive </source>
        <translation> архив </translation>
    </message>
    <message>
        <source>KB</source>
        <translation>КБ</translation>
    </message>
    <message>
        <source>MB</source>
        <translation>МБ</translation>
    </message>
    <message>
        <source>GB</source>
        <translation>ГБ</translation>
    </message>
    <message>
        <source>Shared desktop</source>
        <translation>Общий рабочий стол</translation>
    </message>
    <message>
        <source>General documents</source>
        <translation>Общие документы</translation>
    </message>
    <message>
        <source>Shared videos</source>
        <translation>Общие видео</translation>
    </message>
    <message>
        <source>Public Avatars</source>
        <translation>Общие аватары</translation>
    </message>
    <message>
        <source>General downloaded files</source>
        <translation>Общие загрузки</translation>
    </message>
    <message>
        <source>Favorites</source>
        <translation>Избранное</translation>
    </message>
    <message>
        <source>Common Images</source>
        <translation>Общие изображения</translation>
    </message>
    <message>
        <source>Shared libraries</source>
        <translation>Общие библиотеки</translation>
    </message>
    <message>
        <source>General Music</source>
        <translation>Общая музыка</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Рабочий стол</translation>
    </message>
    <message>
        <source>Documentation</source>
        <translation>Документы</translation>
    </message>
    <message>
        <source>Video</source>
        <translation>Видео</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Загрузки</translation>
    </message>
    <message>
        <source>Images</source>
        <translation>Изображения</translation>
    </message>
    <message>
        <source>Contacts</source>
        <translation>Контакты</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Музыка</translation>
    </message>
    <message>
        <source>Volumetric objects</source>
        <translation>Объёмные объекты</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>Поиски</translation>
    </message>
    <message>
        <source>Saved Games</source>
        <translation>Сохранённые игры</translation>
    </message>
    <message>
        <source>Links</source>
        <translation>Ссылки</translation>
    </message>
    <message>
        <source>Camera Roll</source>
        <translation>Альбом камеры</translation>
    </message>
    <message>
        <source>Saved Pictures</source>
        <translation>Сохранённые фотографии</translation>
    </message>
    <message>
        <source>Screenshots</source>
        <translation>Снимки экрана</translation>
    </message>
    <message>
        <source>Captures</source>
        <translation>Клипы</translation>
    </message>
    <message>
        <source>Are common</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Users</source>
        <translation>Пользователи</translation>
    </message>
</context>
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
    <message>
        <source>The task %1 cannot be read or names no file.</source>
        <translation>Задание %1 не читается или не называет ни одного файла.</translation>
    </message>
    <message>
        <source>The task %1 failed.</source>
        <translation>Задание %1 не выполнено.</translation>
    </message>
</context>
<context>
    <name>archiveflows</name>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>The archive %1 was made, but no mail program could be started to send it.</source>
        <translation>Архив %1 создан, но не удалось запустить почтовую программу, чтобы отправить его.</translation>
    </message>
</context>
<context>
    <name>filearchive</name>
    <message>
        <source>No files to pack</source>
        <translation>Нет файлов для упаковки</translation>
    </message>
    <message>
        <source>No archive name is stated</source>
        <translation>Не указано имя архива</translation>
    </message>
    <message>
        <source>Cannot create directory</source>
        <translation>Не удаётся создать папку</translation>
    </message>
    <message>
        <source>Cannot create archiving object</source>
        <translation>Не удаётся создать объект архивации</translation>
    </message>
    <message>
        <source>Cannot extract archive. Format is not supported</source>
        <translation>Не удаётся извлечь архив. Формат не поддерживается</translation>
    </message>
    <message>
        <source>Cannot create file %1</source>
        <translation>Не удаётся создать файл %1</translation>
    </message>
    <message>
        <source>Cannot rename file %1 to %2</source>
        <translation>Не удаётся переименовать файл %1 в %2</translation>
    </message>
    <message>
        <source>Cannot remove file %1</source>
        <translation>Не удаётся удалить файл %1</translation>
    </message>
    <message>
        <source>Cannot open file %1</source>
        <translation>Не удаётся открыть файл %1</translation>
    </message>
    <message>
        <source>Internal error of unpacker %1</source>
        <translation>Внутренняя ошибка модуля извлечения %1</translation>
    </message>
    <message>
        <source>Cannot create folder %1</source>
        <translation>Не удаётся создать папку %1</translation>
    </message>
    <message>
        <source>Cannot determine the parameters for archiving</source>
        <translation>Не удаётся определить параметры архивации</translation>
    </message>
    <message>
        <source>Error: filename of archive is the same as one of the files for packing %1</source>
        <translation>Ошибка: имя архива совпадает с именем одного из упаковываемых файлов %1</translation>
    </message>
    <message>
        <source>Error: cannot add to multi-volume archive %1</source>
        <translation>Ошибка: нельзя добавить файлы в многотомный архив %1</translation>
    </message>
    <message>
        <source>Adding itself or its parent directory to the archive is not allowed</source>
        <translation>Нельзя добавить в архив сам архив или папку, в которой он лежит</translation>
    </message>
    <message>
        <source>Wrong or missing password for %1</source>
        <translation>Неверный или отсутствующий пароль для %1</translation>
    </message>
    <message>
        <source>File %1 already exists and was left as it is</source>
        <translation>Файл %1 уже существует и оставлен без изменений</translation>
    </message>
    <message>
        <source>A &quot;qz&quot; archive holds at most %1 entries</source>
        <translation>Архив «qz» вмещает не более %1 элементов</translation>
    </message>
</context>
<context>
    <name>ArchiveProgressDlg</name>
    <message>
        <source>/s</source>
        <translation>/с</translation>
    </message>
    <message>
        <source>Adding itself or its parent directory to the archive is not allowed.</source>
        <translation>Добавлять в архив саму папку архива или её родительскую папку нельзя.</translation>
    </message>
    <message>
        <source>Archive size (forecast):</source>
        <translation>Размер архива (прогноз):</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the operation?</source>
        <translation>Вы действительно хотите прервать операцию?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Compressed:</source>
        <translation>Сжато:</translation>
    </message>
    <message>
        <source>Compressing </source>
        <translation>Сжатие </translation>
    </message>
    <message>
        <source>Compressing:</source>
        <translation>Сжатие:</translation>
    </message>
    <message>
        <source>Compression ratio:</source>
        <translation>Степень сжатия:</translation>
    </message>
    <message>
        <source>Do not close this window after the operation</source>
        <translation>Не закрывать это окно после операции</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Extracting </source>
        <translation>Извлечение </translation>
    </message>
    <message>
        <source>Extracting:</source>
        <translation>Извлечение:</translation>
    </message>
    <message>
        <source>Interrupt</source>
        <translation>Прерывание</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Осталось:</translation>
    </message>
    <message>
        <source>Low priority</source>
        <translation>Низкий приоритет</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Normal priority</source>
        <translation>Обычный приоритет</translation>
    </message>
    <message>
        <source>Passed:</source>
        <translation>Прошло:</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Пауза</translation>
    </message>
    <message>
        <source>Processed by:</source>
        <translation>Обработано:</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Продолжить</translation>
    </message>
    <message>
        <source>Scanning:</source>
        <translation>Просмотр:</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Скорость:</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Всего:</translation>
    </message>
    <message>
        <source>Unpacking</source>
        <translation>Извлечение</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
</context>
<context>
    <name>CompressDialog</name>
    <message>
        <source>Absolute paths</source>
        <translation>Абсолютные пути</translation>
    </message>
    <message>
        <source>Add and replace</source>
        <translation>Добавить и заменить</translation>
    </message>
    <message>
        <source>Add to archive</source>
        <translation>Добавить в архив</translation>
    </message>
    <message>
        <source>Archive format:</source>
        <translation>Формат архива:</translation>
    </message>
    <message>
        <source>Archive:</source>
        <translation>Архив:</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Compression level:</source>
        <translation>Уровень сжатия:</translation>
    </message>
    <message>
        <source>Compression method:</source>
        <translation>Метод сжатия:</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Быстрый</translation>
    </message>
    <message>
        <source>Fastest</source>
        <translation>Скоростной</translation>
    </message>
    <message>
        <source>Full paths</source>
        <translation>Полные пути</translation>
    </message>
    <message>
        <source>Invalid volume size</source>
        <translation>Неверный размер тома</translation>
    </message>
    <message>
        <source>Maximum</source>
        <translation>Максимальный</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Нормальный</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Packing options</source>
        <translation>Параметры упаковки</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
    <message>
        <source>Paths mode:</source>
        <translation>Режим путей:</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Освежить</translation>
    </message>
    <message>
        <source>Relative paths</source>
        <translation>Относительные пути</translation>
    </message>
    <message>
        <source>Split into volumes of size (in bytes):</source>
        <translation>Разбить на тома размером (в байтах):</translation>
    </message>
    <message>
        <source>Store</source>
        <translation>Без сжатия</translation>
    </message>
    <message>
        <source>Synchronize</source>
        <translation>Синхронизировать</translation>
    </message>
    <message>
        <source>Ultra</source>
        <translation>Ультра</translation>
    </message>
    <message>
        <source>Update and add</source>
        <translation>Обновить и добавить</translation>
    </message>
    <message>
        <source>Update mode:</source>
        <translation>Режим обновления:</translation>
    </message>
</context>
<context>
    <name>ConflictDialog</name>
    <message>
        <source>Access denied</source>
        <translation>Доступ запрещён</translation>
    </message>
    <message>
        <source>Changed: </source>
        <translation>Изменён: </translation>
    </message>
    <message>
        <source>Error happened during attempt to </source>
        <translation>Ошибка при попытке </translation>
    </message>
    <message>
        <source>File exists</source>
        <translation>Файл существует</translation>
    </message>
    <message>
        <source>File:</source>
        <translation>Файл:</translation>
    </message>
    <message>
        <source>Modified: </source>
        <translation>Изменён: </translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Переименовать</translation>
    </message>
    <message>
        <source>Rename All</source>
        <translation>Переименовать все</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Заменить</translation>
    </message>
    <message>
        <source>Replace All</source>
        <translation>Заменить все</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Повторить</translation>
    </message>
    <message>
        <source>Retry as administrator</source>
        <translation>Повторить от имени администратора</translation>
    </message>
    <message>
        <source>Size: </source>
        <translation>Размер: </translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Пропустить</translation>
    </message>
    <message>
        <source>Skip All</source>
        <translation>Пропустить все</translation>
    </message>
    <message>
        <source>Use acquired administrator privileges for all further operations</source>
        <translation>Использовать полученные права администратора для всех дальнейших операций</translation>
    </message>
    <message>
        <source>already exists. Replace it with the file:</source>
        <translation>уже существует. Заменить его файлом:</translation>
    </message>
    <message>
        <source>delete</source>
        <translation>удалить</translation>
    </message>
    <message>
        <source>directory</source>
        <translation>папку</translation>
    </message>
    <message>
        <source>file</source>
        <translation>файл</translation>
    </message>
    <message>
        <source>open</source>
        <translation>открыть</translation>
    </message>
</context>
<context>
    <name>CopyDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Копирование</translation>
    </message>
    <message>
        <source>Copy to:</source>
        <translation>Копировать в:</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удаление</translation>
    </message>
    <message>
        <source>Delete:</source>
        <translation>Удалить:</translation>
    </message>
    <message>
        <source>Move</source>
        <translation>Перемещение</translation>
    </message>
    <message>
        <source>Move to:</source>
        <translation>Переместить в:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Выбор папки</translation>
    </message>
</context>
<context>
    <name>CopyProgressDialog</name>
    <message>
        <source>/s</source>
        <translation>/с</translation>
    </message>
    <message>
        <source>An error occurred while copying. %1</source>
        <translation>При копировании произошла ошибка. %1</translation>
    </message>
    <message>
        <source>An error occurred while moving. %1</source>
        <translation>При перемещении произошла ошибка. %1</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Canceled.</source>
        <translation>Отменено.</translation>
    </message>
    <message>
        <source>Cannot create destination directory.</source>
        <translation>Не удаётся создать папку назначения.</translation>
    </message>
    <message>
        <source>Cannot create symbolic link.</source>
        <translation>Не удаётся создать символическую ссылку.</translation>
    </message>
    <message>
        <source>Cannot open destination file.</source>
        <translation>Не удаётся открыть файл назначения.</translation>
    </message>
    <message>
        <source>Cannot open source file.</source>
        <translation>Не удаётся открыть исходный файл.</translation>
    </message>
    <message>
        <source>Cannot read source file.</source>
        <translation>Не удаётся прочитать исходный файл.</translation>
    </message>
    <message>
        <source>Cannot remove destination file.</source>
        <translation>Не удаётся удалить файл назначения.</translation>
    </message>
    <message>
        <source>Cannot remove source.</source>
        <translation>Не удаётся удалить источник.</translation>
    </message>
    <message>
        <source>Cannot write destination file.</source>
        <translation>Не удаётся записать файл назначения.</translation>
    </message>
    <message>
        <source>Copying...</source>
        <translation>Копирование...</translation>
    </message>
    <message>
        <source>Destination already exists..</source>
        <translation>Назначение уже существует.</translation>
    </message>
    <message>
        <source>Do not close this window after the operation</source>
        <translation>Не закрывать это окно после операции</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Осталось:</translation>
    </message>
    <message>
        <source>Moving...</source>
        <translation>Перемещение...</translation>
    </message>
    <message>
        <source>No error.</source>
        <translation>Ошибок нет.</translation>
    </message>
    <message>
        <source>Number:</source>
        <translation>Количество:</translation>
    </message>
    <message>
        <source>Passed:</source>
        <translation>Прошло:</translation>
    </message>
    <message>
        <source>Path to destination does not exist.</source>
        <translation>Путь назначения не существует.</translation>
    </message>
    <message>
        <source>Processed:</source>
        <translation>Обработано:</translation>
    </message>
    <message>
        <source>Source directory omitted.</source>
        <translation>Исходная папка пропущена.</translation>
    </message>
    <message>
        <source>Source does not exist.</source>
        <translation>Источник не существует.</translation>
    </message>
    <message>
        <source>Source file omitted.</source>
        <translation>Исходный файл пропущен.</translation>
    </message>
    <message>
        <source>Speed:</source>
        <translation>Скорость:</translation>
    </message>
    <message>
        <source>Total:</source>
        <translation>Всего:</translation>
    </message>
</context>
<context>
    <name>DeleteProgressDialog</name>
    <message>
        <source>Are you sure you want to abort the operation?</source>
        <translation>Вы действительно хотите прервать операцию?</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Deleted</source>
        <translation>Удалено</translation>
    </message>
    <message>
        <source>Deleting...</source>
        <translation>Удаление...</translation>
    </message>
    <message>
        <source>Do not close this window after the operation</source>
        <translation>Не закрывать это окно после операции</translation>
    </message>
    <message>
        <source>Interrupt</source>
        <translation>Прерывание</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
</context>
<context>
    <name>ExtractDialog</name>
    <message>
        <source>Full paths</source>
        <translation>Полные пути</translation>
    </message>
    <message>
        <source>Open Directory</source>
        <translation>Выбор папки</translation>
    </message>
    <message>
        <source>Relative paths</source>
        <translation>Относительные пути</translation>
    </message>
    <message>
        <source>Rename automatically</source>
        <translation>Переименовывать автоматически</translation>
    </message>
    <message>
        <source>Rename existing</source>
        <translation>Переименовывать существующие</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Пропускать</translation>
    </message>
    <message>
        <source>With confirmation</source>
        <translation>С подтверждением</translation>
    </message>
    <message>
        <source>Without confirmation</source>
        <translation>Без подтверждения</translation>
    </message>
    <message>
        <source>Without paths</source>
        <translation>Без путей</translation>
    </message>
</context>
<context>
    <name>AddressBar</name>
    <message>
        <source>Computer</source>
        <translation>Компьютер</translation>
    </message>
</context>
<context>
    <name>CArchiveDataModel</name>
    <message>
        <source>Date modified</source>
        <translation>Дата изменения</translation>
    </message>
    <message>
        <source>Invalid filename</source>
        <translation>Недопустимое имя файла</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
    <message>
        <source>Try using another name, with fewer characters or no punctuations marks.</source>
        <translation>Попробуйте другое имя: короче или без знаков препинания.</translation>
    </message>
    <message>
        <source>can not be used.</source>
        <translation>нельзя использовать.</translation>
    </message>
</context>
<context>
    <name>FileSystemModel</name>
    <message>
        <source>Date modified</source>
        <translation>Дата изменения</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Размер</translation>
    </message>
</context>
<context>
    <name>InvalidFileNameBox</name>
    <message>
        <source>The name </source>
        <translation>Имя </translation>
    </message>
</context>
<context>
    <name>QFileSystemModel</name>
    <message>
        <source>Invalid filename</source>
        <translation>Недопустимое имя файла</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>%1 item(s)</source>
        <translation>%1 объект(ов)</translation>
    </message>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>Add Directory...</source>
        <translation>Добавить папку...</translation>
    </message>
    <message>
        <source>Add directory...</source>
        <translation>Добавить папку...</translation>
    </message>
    <message>
        <source>Add file(s)...</source>
        <translation>Добавить файлы...</translation>
    </message>
    <message>
        <source>Add to archive...</source>
        <translation>Добавить в архив...</translation>
    </message>
    <message>
        <source>Are you sure you want to delete </source>
        <translation>Вы действительно хотите удалить </translation>
    </message>
    <message>
        <source>Copy...</source>
        <translation>Копировать...</translation>
    </message>
    <message>
        <source>Create directory</source>
        <translation>Создать папку</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Удалить</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Extract here</source>
        <translation>Извлечь здесь</translation>
    </message>
    <message>
        <source>Extract the archive...</source>
        <translation>Извлечь архив...</translation>
    </message>
    <message>
        <source>Extract to </source>
        <translation>Извлечь в </translation>
    </message>
    <message>
        <source>F&amp;ile</source>
        <translation>&amp;Файл</translation>
    </message>
    <message>
        <source>H&amp;elp</source>
        <translation>&amp;Справка</translation>
    </message>
    <message>
        <source>Move...</source>
        <translation>Переместить...</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>Новая папка</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Нет</translation>
    </message>
    <message>
        <source>Path</source>
        <translation>Путь</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Переименовать</translation>
    </message>
    <message>
        <source>S&amp;ettings</source>
        <translation>&amp;Настройки</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>Source and destination files are the same. %1</source>
        <translation>Исходный файл и файл назначения совпадают. %1</translation>
    </message>
    <message>
        <source>Source and its subsidiary folders cannot be destination folders.</source>
        <translation>Исходную папку и её вложенные папки нельзя выбрать папкой назначения.</translation>
    </message>
    <message>
        <source>The specified path does not exist</source>
        <translation>Указанный путь не существует</translation>
    </message>
    <message>
        <source>Tomlivar</source>
        <translation>Tomlivar</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Панель инструментов</translation>
    </message>
    <message>
        <source>Try using another name, with fewer characters or no punctuations marks.</source>
        <translation>Попробуйте другое имя: короче или без знаков препинания.</translation>
    </message>
    <message>
        <source>Two-panel view</source>
        <translation>Две панели</translation>
    </message>
    <message>
        <source>Up button</source>
        <translation>Кнопка «Вверх»</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Вид</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Да</translation>
    </message>
    <message>
        <source>can not be used.</source>
        <translation>нельзя использовать.</translation>
    </message>
</context>
<context>
    <name>NewFolderDialog</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Enter folder name</source>
        <translation>Введите имя папки</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Folder Name:</source>
        <translation>Имя папки:</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Новая папка</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>PasswordDialog</name>
    <message>
        <source>Accept</source>
        <translation>Принять</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Enter archive password</source>
        <translation>Введите пароль архива</translation>
    </message>
    <message>
        <source>Enter password</source>
        <translation>Введите пароль</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Пароль:</translation>
    </message>
</context>
<context>
    <name>copydialog</name>
    <message>
        <source>Copy</source>
        <translation>Копирование</translation>
    </message>
    <message>
        <source>Copy to:</source>
        <translation>Копировать в:</translation>
    </message>
</context>
<context>
    <name>extractdialog</name>
    <message>
        <source>Cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>Eliminate duplication of the root directory</source>
        <translation>Устранять дублирование корневой папки</translation>
    </message>
    <message>
        <source>File paths:</source>
        <translation>Пути файлов:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>ОК</translation>
    </message>
    <message>
        <source>Overwrite:</source>
        <translation>Перезапись:</translation>
    </message>
    <message>
        <source>Unpack to:</source>
        <translation>Извлечь в:</translation>
    </message>
    <message>
        <source>Unpacking Options</source>
        <translation>Параметры извлечения</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source> version </source>
        <translation> версия </translation>
    </message>
    <message>
        <source>The Tomlivar developers</source>
        <translation>Разработчики Tomlivar</translation>
    </message>
    <message>
        <source>7zip plugin version %1</source>
        <translation>Модуль 7zip, версия %1</translation>
    </message>
    <message>
        <source>version</source>
        <translation>версия</translation>
    </message>
</context>
<context>
    <name>SettingsDialog</name>
    <message>
        <source>Settings</source>
        <translation>Настройки</translation>
    </message>
    <message>
        <source>General</source>
        <translation>Общие</translation>
    </message>
    <message>
        <source>Enable Explorer context menu</source>
        <translation>Включить контекстное меню Проводника</translation>
    </message>
    <message>
        <source>Eliminate duplication of the root directory</source>
        <translation>Устранять дублирование корневой папки</translation>
    </message>
    <message>
        <source>Move deleted item(s) to trash</source>
        <translation>Перемещать удаляемые объекты в корзину</translation>
    </message>
    <message>
        <source>Use another panel directory as target</source>
        <translation>Использовать папку другой панели как цель</translation>
    </message>
    <message>
        <source>Delete source files when moving with conflicts</source>
        <translation>Удалять исходные файлы при перемещении с конфликтами</translation>
    </message>
    <message>
        <source>Append number to suggested path if directory exists</source>
        <translation>Добавлять номер к предлагаемому пути, если папка существует</translation>
    </message>
    <message>
        <source>List hidden items</source>
        <translation>Показывать скрытые объекты</translation>
    </message>
    <message>
        <source>Archive hidden items</source>
        <translation>Архивировать скрытые объекты</translation>
    </message>
    <message>
        <source>Remember last opened path</source>
        <translation>Запоминать последний открытый путь</translation>
    </message>
    <message>
        <source>Do not open archives on saved paths</source>
        <translation>Не открывать архивы по сохранённым путям</translation>
    </message>
    <message>
        <source>File Associations:</source>
        <translation>Ассоциации файлов:</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Язык</translation>
    </message>
    <message>
        <source>Hotkeys</source>
        <translation>Горячие клавиши</translation>
    </message>
    <message>
        <source>Open/Execute Selected Item</source>
        <translation>Открыть/запустить выбранный объект</translation>
    </message>
    <message>
        <source>Open Parent Directory</source>
        <translation>Открыть родительскую папку</translation>
    </message>
    <message>
        <source>Move Selected Item(s) to Trash</source>
        <translation>Переместить выбранное в корзину</translation>
    </message>
    <message>
        <source>Delete Selected Item(s)</source>
        <translation>Удалить выбранное</translation>
    </message>
    <message>
        <source>Rename Selected Item</source>
        <translation>Переименовать выбранный объект</translation>
    </message>
    <message>
        <source>Refresh Panel</source>
        <translation>Обновить панель</translation>
    </message>
    <message>
        <source>Create Folder</source>
        <translation>Создать папку</translation>
    </message>
    <message>
        <source>Put Focus on Address Bar</source>
        <translation>Перейти в адресную строку</translation>
    </message>
    <message>
        <source>Copy Selected Item(s)</source>
        <translation>Копировать выбранное</translation>
    </message>
    <message>
        <source>Cut Selected Item(s)</source>
        <translation>Вырезать выбранное</translation>
    </message>
    <message>
        <source>Paste Selected Item(s)</source>
        <translation>Вставить объекты</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Закрыть</translation>
    </message>
    <message>
        <source>Default</source>
        <translation>По умолчанию</translation>
    </message>
    <message>
        <source> or </source>
        <translation> или </translation>
    </message>
</context>
</TS>
